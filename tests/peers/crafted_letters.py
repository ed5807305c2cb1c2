#!/usr/bin/env python3
"""Crafted letters for the body-fetch and attachment tests, written into a Maildir "new" folder in a
fixed order (Dovecot numbers them 1, 2, 3 ... by the time stamp of their file names).

usage: crafted_letters.py MAILDIR_NEW
Letter n has the subject "crafted n: ..."; the tests name them by that number.
"""
import base64, sys

out = sys.argv[1]
letters = []


def add(subject, headers, body):
    n = len(letters) + 1
    text = "From: Bob <bob@example.test>\r\nTo: dora@example.test\r\nSubject: crafted %d: %s\r\n" % (n, subject)
    text += "Date: Mon, 1 Jan 2024 12:%02d:00 +0000\r\nMessage-ID: <crafted%d@example.test>\r\nMIME-Version: 1.0\r\n" % (n, n)
    letters.append((text + headers + "\r\n").encode() + body)


def b64(data):
    s = base64.b64encode(data).decode()
    return "\r\n".join(s[i:i + 76] for i in range(0, len(s), 76)) + "\r\n"


# 1: plain text, ISO-8859-1, quoted-printable
add("latin1", "Content-Type: text/plain; charset=ISO-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n",
    b"  Gr=FC=DFe aus K=F6ln, caf=E9 =\r\nau lait.\r\n\r\n")

# 2: alternative, plain with a payment note, Base64 HTML without one
html = "<html><body><p>Gr\u00fc\u00dfe <b>bold</b></p></body></html>".encode("utf-8")
add("alternative", 'Content-Type: multipart/alternative; boundary="alt"\r\n',
    b"--alt\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nHello\r\nPaid 500 sats. abcd1234\r\n  \r\n"
    b"--alt\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" + b64(html).encode() +
    b"--alt--\r\n")

# 3: one 3 MB HTML part
big = b"<html><body>" + b"<p>" + b"x" * 100 + b"</p>\r\n" * 1 + (b"<p>" + b"y" * 90 + b"</p>\r\n") * 32000 + b"</body></html>\r\n"
add("big html", "Content-Type: text/html; charset=utf-8\r\n", big)

# 4: fifteen attachments after the text
parts = b"--mix\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nFifteen files.\r\n"
for i in range(1, 16):
    parts += (b"--mix\r\nContent-Type: application/pdf; name=\"file%02d.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
              b"Content-Disposition: attachment; filename=\"file%02d.pdf\"\r\n\r\n" % (i, i)) + b64(b"%PDF-1.4 file " + str(i).encode() * 40).encode()
add("fifteen", 'Content-Type: multipart/mixed; boundary="mix"\r\n', parts + b"--mix--\r\n")

# 5: related HTML with an inline picture, plus a picture sent as an attachment, a tiny Base64 file,
#    a PDF sent as 8bit, a quoted-printable text file and a hostile name
png = b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 4
pdf8 = b"%PDF-1.4\r\n8bit body\r\n%%EOF\r\n"
add("inline", 'Content-Type: multipart/mixed; boundary="outer"\r\n',
    b"--outer\r\nContent-Type: multipart/related; boundary=\"rel\"\r\n\r\n"
    b"--rel\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body><img src=\"cid:p1\">Look</body></html>\r\n"
    b"--rel\r\nContent-Type: image/png; name=\"inline.png\"\r\nContent-ID: <p1>\r\nContent-Transfer-Encoding: base64\r\n\r\n" + b64(png).encode() +
    b"--rel--\r\n"
    b"--outer\r\nContent-Type: image/png; name=\"photo.png\"\r\nContent-Transfer-Encoding: base64\r\n"
    b"Content-Disposition: attachment; filename=\"photo.png\"\r\n\r\n" + b64(png).encode() +
    b"--outer\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
    b"Content-Disposition: attachment; filename=\"tiny.bin\"\r\n\r\n" + b64(b"twenty short bytes!!").encode() +
    b"--outer\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: 8bit\r\n"
    b"Content-Disposition: attachment; filename=\"plain.pdf\"\r\n\r\n" + pdf8 +
    b"--outer\r\nContent-Type: text/plain; name=\"notes.txt\"\r\nContent-Transfer-Encoding: quoted-printable\r\n"
    b"Content-Disposition: attachment; filename=\"notes.txt\"\r\n\r\nGr=C3=BC=C3=9Fe =3D one\r\n"
    b"--outer\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
    b"Content-Disposition: attachment; filename=\"CON . \"\r\n\r\n" + b64(b"device name file content, long enough to decode").encode() +
    b"--outer--\r\n")

# 6: a forwarded letter inside
inner = (b"From: Carol <carol@example.test>\r\nSubject: inner\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
         b"The forwarded words.\r\n")
add("nested", 'Content-Type: multipart/mixed; boundary="fw"\r\n',
    b"--fw\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee below.\r\n"
    b"--fw\r\nContent-Type: message/rfc822\r\n\r\n" + inner + b"--fw--\r\n")

# 7: HTML without a declared charset whose bytes are Windows-1252, named in its meta tag
add("meta charset", "Content-Type: text/html\r\n",
    b"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"></head>"
    b"<body>Caf\xe9 \x80 5</body></html>\r\n")

# 8: nothing but an attachment
add("only attachment", "Content-Type: application/pdf; name=\"only.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
    "Content-Disposition: attachment; filename=\"only.pdf\"\r\n", b64(b"%PDF-1.4 the only part" * 3).encode())

# 9: a broken structure: the boundary never closes and the HTML part stops half way
add("broken", 'Content-Type: multipart/alternative; boundary="br"\r\n',
    b"--br\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nStill readable.\r\n"
    b"--br\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>cut off")

# 10: what other mailers send: a long quoted-printable text file, a uuencoded file, RFC 2231 names
#     (one extended, one in continuations), a text part that carries a name, a forwarded letter
#     without a name and a picture in the mixed part that no HTML shows
qp_text = b"".join(b"Line %03d of the notes: caf=C3=A9 =3D fine, and a long line that goes on =\r\nand on.\r\n" % i
                   for i in range(1, 61))
uu = b"begin 644 tool.bin\r\n" + b"".join(
    bytes([32 + len(chunk)]) + b"".join(
        bytes([32 + ((v >> s) & 63) or 96 for s in (18, 12, 6, 0)]) for v in
        [int.from_bytes((chunk + b"\0\0")[k:k + 3], "big") for k in range(0, len(chunk), 3)]) + b"\r\n"
    for chunk in [bytes(range(i, i + 45)) for i in range(0, 90, 45)] + [b"tail!"]) + b"`\r\nend\r\n"
add("other mailers", 'Content-Type: multipart/mixed; boundary="om"\r\n',
    b"--om\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee the files.\r\n"
    b"--om\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n"
    b"Content-Disposition: attachment; filename=\"notes-long.txt\"\r\n\r\n" + qp_text +
    b"--om\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: x-uuencode\r\n"
    b"Content-Disposition: attachment; filename=\"tool.bin\"\r\n\r\n" + uu +
    b"--om\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
    b"Content-Disposition: attachment; filename*=UTF-8''R%C3%A9sum%C3%A9%20%E2%82%AC.pdf\r\n\r\n" + b64(b"%PDF-1.4 resume").encode() +
    b"--om\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n"
    b"Content-Disposition: attachment;\r\n filename*0*=ISO-8859-1''Gr%FC%DFe%20aus;\r\n filename*1=\" K\";\r\n filename*2*=%F6ln.pdf\r\n\r\n" +
    b64(b"%PDF-1.4 greetings").encode() +
    b"--om\r\nContent-Type: text/plain; charset=utf-8; name=\"readme.txt\"\r\n\r\nRead me first.\r\n"
    b"--om\r\nContent-Type: message/rfc822\r\n\r\nFrom: Carol <carol@example.test>\r\nSubject: =?UTF-8?Q?Plans_f=C3=BCr?= May\r\n\r\nThe plans.\r\n"
    b"--om\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\n" + b64(png).encode() +
    b"--om--\r\n")

# 11: an empty first text part before the one that holds the words
add("empty first part", 'Content-Type: multipart/mixed; boundary="ef"\r\n',
    b"--ef\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n\r\n"
    b"--ef\r\nContent-Type: text/plain; charset=ISO-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    b"The words are here, sch=F6n.\r\n--ef--\r\n")

# 12: a short letter without MIME headers
add("short", "", b"Hi.\r\n")

# 13: pictures in the mixed part as some mailers send them: one the HTML shows by cid:, one it does not
add("pictures in mixed", 'Content-Type: multipart/mixed; boundary="pm"\r\n',
    b"--pm\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body><img src=\"CID:Shown.1@example.test\">Look</body></html>\r\n"
    b"--pm\r\nContent-Type: image/png; name=\"shown.png\"\r\nContent-ID: <shown.1@example.test>\r\n"
    b"Content-Disposition: inline; filename=\"shown.png\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + b64(png).encode() +
    b"--pm\r\nContent-Type: image/png; name=\"extra.png\"\r\nContent-ID: <extra.2@example.test>\r\n"
    b"Content-Disposition: inline; filename=\"extra.png\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + b64(png).encode() +
    b"--pm--\r\n")

for i, data in enumerate(letters, 1):
    with open("%s/17100000%02d.M%dP1.crafted" % (out, i, i), "wb") as f:
        f.write(data)
