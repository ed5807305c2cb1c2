#!/usr/bin/env python3
"""Writes the small .eml fixtures under tests/data/mail/eml/ and their index.json (charset of the
text part and the UTF-8 subject and body each must decode to). Messages use CRLF, as IMAP sends."""
import base64, json, os, quopri

HERE = os.path.join(os.path.dirname(__file__), "..", "data", "mail", "eml")

def b_word(charset, text, codec):
    return "=?%s?B?%s?=" % (charset, base64.b64encode(text.encode(codec)).decode())

def b64_lines(data):
    s = base64.b64encode(data).decode()
    return "\r\n".join(s[i:i + 76] for i in range(0, len(s), 76))

cases = []

def write(name, head, body_bytes, charset, subject, body):
    raw = ("\r\n".join(head) + "\r\n\r\n").encode("latin-1") + body_bytes
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(raw)
    cases.append({"file": name, "charset": charset, "subject": subject, "body": body})

common = ["From: sender@example.org", "To: alice@example.org", "Date: Mon, 01 Jan 2024 10:00:00 +0000",
          "MIME-Version: 1.0"]

# KOI8-R, 8bit body, subject as a B word
s, b = "Отчёт за квартал", "Добрый день!\r\nОтчёт во вложении. Съешь же ещё этих мягких булок."
write("koi8r.eml", common + ["Subject: " + b_word("KOI8-R", s, "koi8_r"),
      "Content-Type: text/plain; charset=\"koi8-r\"", "Content-Transfer-Encoding: 8bit"],
      b.encode("koi8_r"), "koi8-r", s, b)

# GB18030 (two-byte range), Base64 body inside multipart/alternative; the HTML part wins
s, b = "会议通知：周五下午", "<p>各位同事：周五下午三点开会。</p>"
html = b.encode("gb18030")
body = ("--b1\r\nContent-Type: text/plain; charset=gb18030\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        b64_lines("各位同事：周五下午三点开会。".encode("gb18030")) +
        "\r\n--b1\r\nContent-Type: text/html; charset=gb18030\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        b64_lines(html) + "\r\n--b1--\r\n").encode("ascii")
write("gb18030.eml", common + ["Subject: " + b_word("GB18030", s, "gb18030"),
      "Content-Type: multipart/alternative; boundary=\"b1\""], body, "gb18030", s,
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + b + "</body></html>")

# Shift_JIS, Base64 body, subject folded over two B words
s1, s2 = "お見積りの件", "（再送）"
b = "いつもお世話になっております。\r\nお見積書を送付いたします。"
write("shift_jis.eml", common + ["Subject: " + b_word("Shift_JIS", s1, "shift_jis"),
      " " + b_word("Shift_JIS", s2, "shift_jis"),
      "Content-Type: text/plain; charset=Shift_JIS", "Content-Transfer-Encoding: base64"],
      b64_lines(b.encode("shift_jis")).encode("ascii"), "shift_jis", s1 + s2, b)

# ISO-2022-JP, the usual 7bit Japanese letter
s, b = "打ち合わせの日程について", "田中様\r\n来週の打ち合わせは火曜日の十時からでいかがでしょうか。"
write("iso2022jp.eml", common + ["Subject: " + b_word("ISO-2022-JP", s, "iso2022_jp"),
      "Content-Type: text/plain; charset=ISO-2022-JP", "Content-Transfer-Encoding: 7bit"],
      b.encode("iso2022_jp"), "iso-2022-jp", s, b)

# Windows-1252 quoted-printable with smart quotes, a euro sign and a dash
s, b = "Invoice – “final” €40", "Dear Ann,\r\nthe “final” invoice is €40 – thank you.\r\nCheers"
qp = quopri.encodestring(b.encode("cp1252").replace(b"\r\n", b"\n")).replace(b"\n", b"\r\n")
write("windows1252.eml", common + ["Subject: =?windows-1252?Q?Invoice_=96_=93final=94_=8040?=",
      "Content-Type: text/plain; charset=windows-1252", "Content-Transfer-Encoding: quoted-printable"],
      qp, "windows-1252", s, b)

# ISO-8859-1 quoted-printable with a soft line break in a long line
s = "Réunion à Genève"
b = ("Bonjour Hélène, la réunion aura lieu à Genève, dans la salle du deuxième étage, "
     "près de la cafétéria, à quatorze heures précises.")
qp = quopri.encodestring(b.encode("latin-1")).replace(b"\n", b"\r\n")
assert b"=\r\n" in qp
write("latin1_qp.eml", common + ["Subject: =?iso-8859-1?q?R=E9union_=E0_Gen=E8ve?=",
      "Content-Type: text/plain; charset=iso-8859-1", "Content-Transfer-Encoding: quoted-printable"],
      qp, "iso-8859-1", s, b)

# Declared UTF-8 but written in Latin-1 by the sender's program, raw 8-bit subject too (headers
# are written as Latin-1 bytes)
s, b = "Café au lait", "Un café, s'il vous plaît.\r\nMerci beaucoup."
write("utf8_invalid.eml", common + ["Subject: Café au lait",
      "Content-Type: text/plain; charset=utf-8", "Content-Transfer-Encoding: 8bit"],
      b.encode("latin-1"), "utf-8", s, b)

with open(os.path.join(HERE, "index.json"), "w", encoding="utf-8") as f:
    json.dump({"messages": cases}, f, ensure_ascii=False, indent=1)
    f.write("\n")
