#!/usr/bin/env python3
"""Writes a state file of one mailbox in the accounts layout with COUNT letters as a mail check lists
them (every fifth opened, with a body of 2-6 KB), large enough to be read in two steps. The mailbox
has no server, so the program starts no check. usage: make_large_state.py OUT COUNT"""
import json
import random
import sys

out, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(5)
words = ["Hello", "letter", "caf\u00e9", "\"quoted\"", "line\r\n", "<p>", "tab\t", "Gr\u00fc\u00dfe", "[a]", "{b}"]
letters = []
for i in range(count):
    letter = {
        "uid": str(i + 1),
        "message_id": f"<m{i}@large.test>",
        "from": f"\"Sender {i % 97}\" <s{i % 97}@example.com>",
        "to": "me@example.com",
        "subject": f"Stored letter {i + 1}",
        "date": f"Mon, {1 + i % 28} Jun 2024 {i % 24:02d}:{i % 60:02d}:00 +0000",
        "unread": i % 5 != 0,
        "owner": "me@example.com",
    }
    if i % 5 == 0:
        size = rng.randint(2048, 6144)
        body = []
        while sum(len(w) + 1 for w in body) < size:
            body.append(rng.choice(words))
        letter["body"] = " ".join(body)
    letters.append(letter)
account = {"user": "me@example.com", "seen_uid": count, "letters": letters}
state = {"accounts": [account], "active": 0, "user": "me@example.com", "letters": letters, "page_n": 100}
with open(out, "w", encoding="utf-8") as f:
    json.dump(state, f, indent=1, ensure_ascii=False)
