#!/usr/bin/env python3
"""Fills a Maildir folder with real-shaped test letters for the test Dovecot, with a dovecot-uidlist
so UIDs and UIDVALIDITY are known: letter n (1-based) has UID n and the subject "Letter n"; every
third letter is read (\\Seen).

usage: seed_maildir.py FOLDER_DIR COUNT [UIDVALIDITY] [KIND]
KIND "inbox" (default) writes letters to alice from many senders; "sent" writes letters from alice.
"""
import os, sys

folder, count = sys.argv[1], int(sys.argv[2])
validity = int(sys.argv[3]) if len(sys.argv) > 3 else 1700000000
kind = sys.argv[4] if len(sys.argv) > 4 else "inbox"
for d in ("cur", "new", "tmp"):
    os.makedirs(os.path.join(folder, d), exist_ok=True)

NAMES = ["Bob Baker", "Carol Chen", "=?UTF-8?B?SsO8cmdlbiBNw7xsbGVy?=", "=?ISO-8859-1?Q?Ren=E9e_Dupr=E9?=",
         "Dana Diaz", "\"Evans, Erin\""]
SUBJECT_TAILS = ["", " =?UTF-8?Q?caf=C3=A9?= notes", " about the {x} project", " (re: {x})"]
BODY = ("Hello,\r\n\r\nThis is letter {n} of the test mailbox. It has a few lines of text so that the\r\n"
        "server has something to index.\r\n\r\n> a quoted line\r\n> and another one\r\n\r\n-- \r\nSent from a test\r\n")
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]

lines = []
base = 1700000000
for n in range(1, count + 1):
    name = NAMES[n % len(NAMES)]
    addr = f"sender{n % 97}@example.test"
    frm, to = (f"{name} <{addr}>", "Alice <alice@example.test>") if kind == "inbox" else \
        ("Alice <alice@example.test>", f"{name} <{addr}>")
    tail = SUBJECT_TAILS[n % len(SUBJECT_TAILS)].format(x=n % 13)
    day, month = 1 + n % 28, MONTHS[(n // 28) % 12]
    head = [f"From: {frm}", f"To: {to}", f"Subject: Letter {n}{tail}",
            f"Date: Mon, {day} {month} 2024 10:{n % 60:02d}:00 +0000", f"Message-ID: <letter{n}.{kind}@example.test>",
            "MIME-Version: 1.0"]
    if n % 5 == 0:
        head.append(f"List-Unsubscribe: <mailto:unsub{n}@example.test>")
    if n % 7 == 0:
        head.append("Authentication-Results: mx.example.test;\r\n dkim=pass header.d=example.test")
    if n % 11 == 0:
        head.append(f"In-Reply-To: <letter{n - 1}.{kind}@example.test>")
        head.append(f"References: <letter{n - 2}.{kind}@example.test>\r\n <letter{n - 1}.{kind}@example.test>")
    if n % 3 == 0:
        boundary = f"b{n}"
        head.append(f"Content-Type: multipart/alternative; boundary=\"{boundary}\"")
        body = (f"--{boundary}\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + BODY.format(n=n) +
                f"--{boundary}\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>letter {n}</p>\r\n--{boundary}--\r\n")
    else:
        head.append("Content-Type: text/plain; charset=utf-8")
        body = BODY.format(n=n)
    data = ("\r\n".join(head) + "\r\n\r\n" + body).encode()
    fname = f"{base + n}.M{n}P1.qm"
    seen = n % 3 == 0
    path = os.path.join(folder, "cur", f"{fname}:2,S") if seen else os.path.join(folder, "cur", f"{fname}:2,")
    with open(path, "wb") as f:
        f.write(data)
    lines.append(f"{n} :{fname}")

with open(os.path.join(folder, "dovecot-uidlist"), "w") as f:
    f.write(f"3 V{validity} N{count + 1}\n" + "\n".join(lines) + ("\n" if lines else ""))
