#!/usr/bin/env python3
"""Fails when libcurl is set up outside the one HTTP layer and the mail sessions, when a TLS trust
option is set outside the trust module, or when a reply is written anywhere but the capped sink.

usage: check_curl_setup.py <source dir> <folder> ...
"""
import os
import re
import sys

# The HTTP layer, and the IMAP and SMTP session code that keeps its own handles.
SETS_UP = {"wallet/http_request.cpp", "wallet/http_share.cpp", "wallet/tls_trust.cpp", "mail/imap_session.cpp",
           "mail/smtp.cpp", "mail/account_check.cpp"}
# Trust rules are made once; the HTTP layer only turns verification off for the loopback companion.
TRUST = re.compile(r"CURLOPT_(SSL_\w+|CAINFO\w*|CAPATH|PROXY_CA\w*|ISSUERCERT\w*|CRLFILE)\b")
TRUST_FILES = {"wallet/tls_trust.cpp": None, "wallet/http_request.cpp": {"SSL_VERIFYPEER", "SSL_VERIFYHOST"}}
SETOPT = re.compile(r"curl_easy_setopt\s*\(")
WRITES = re.compile(r"CURLOPT_WRITEFUNCTION\s*,\s*(\w+)")


def main(argv):
    root, folders = argv[1], argv[2:]
    found = []
    for folder in folders:
        base = os.path.join(root, folder)
        for name in sorted(os.listdir(base)):
            if not name.endswith((".cpp", ".h")):
                continue
            rel = f"{folder}/{name}"
            with open(os.path.join(base, name), encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    code = line.split("//", 1)[0]
                    where = f"{rel}:{number}: {line.strip()}"
                    if SETOPT.search(code) and rel not in SETS_UP:
                        found.append(f"{where} (libcurl set up outside the HTTP layer)")
                    for m in TRUST.finditer(code):
                        allowed = rel in TRUST_FILES and (TRUST_FILES[rel] is None or m.group(1) in TRUST_FILES[rel])
                        if not allowed:
                            found.append(f"{where} (a TLS trust option outside wallet/tls_trust.cpp)")
                    m = WRITES.search(code)
                    if m and m.group(1) != "append_capped_reply":
                        found.append(f"{where} (a reply written past the capped sink)")
    for line in found:
        print(line)
    print(f"{len(folders)} folders read, {len(found)} findings")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
