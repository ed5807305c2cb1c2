#!/usr/bin/env python3
"""Writes the state file of the letter-list GUI test: 50 letters of one mailbox across the boxes,
with dates that sort, dates that cannot be read, an empty sender, an empty and a 2,000-character
subject, three drafts and one folder. Prints nothing; the letter with uid N stands at index N - 1."""
import json
import sys

letters = []
for uid in range(1, 51):
    hour = uid % 24
    day = 1 + uid // 24
    letters.append({
        "uid": str(uid),
        "message_id": f"<m{uid}@list.test>",
        "from": f"\"Sender {uid}\" <s{uid}@example.com>",
        "to": "me@example.com",
        "subject": f"Letter {uid}",
        "date": f"Mon, {day} Jun 2024 {hour:02d}:00:00 +0000",
        "unread": uid % 3 == 0,
    })
by_uid = {int(l["uid"]): l for l in letters}
for uid in range(40, 45):
    by_uid[uid]["held"] = True
by_uid[41]["flagged"] = True
for uid in (20, 21):
    by_uid[uid]["flagged"] = True
for uid in (35, 36):
    by_uid[uid]["trashed"] = True
for uid in (30, 31):
    by_uid[uid]["archived"] = True
by_uid[25]["shelf"] = "s1"
by_uid[10]["subject"] = "Long " + "x" * 1995
by_uid[11]["from"] = ""
by_uid[12]["subject"] = ""
by_uid[45]["date"] = "garbage"
by_uid[46]["date"] = ""
by_uid[47]["date"] = "Mon, 31 Jun 2024 10:00:00 +0000"
by_uid[48]["date"] = "Fri, 31 Dec 2100 10:00:00 +0000"
by_uid[49]["date"] = "Sat, 1 Jan 2250 10:00:00 +0000"
by_uid[50]["sent_copy"] = True
by_uid[50]["from"] = "me@example.com"
by_uid[50]["to"] = "\"Carol\" <carol@example.com>"

state = {
    "letters": letters,
    "drafts": [{"id": f"{i:016x}", "to": f"d{i}@example.com", "subject": f"Draft {i}",
                "body": "", "saved": f"Mon, 3 Jun 2024 1{i}:00:00 +0000"} for i in range(1, 4)],
    "shelves": [{"id": "s1", "name": "Projects"}],
}
json.dump(state, open(sys.argv[1], "w"), indent=1)
