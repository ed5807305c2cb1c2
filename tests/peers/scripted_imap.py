#!/usr/bin/env python3
"""Scripted IMAP peer for what the test Dovecot will not do (Gmail's folders and X-GM-RAW, odd
replies, hostile servers). Implicit TLS on 127.0.0.1:PORT with the run's certificate.

usage: scripted_imap.py PORT CERT KEY LOGDIR

Any password is taken (LOGIN, AUTHENTICATE PLAIN or XOAUTH2). The user name picks the behaviour:
its part before the first "+" is the scenario (see SCENARIOS), so "gmail+case7" behaves as "gmail".
Every command a client sends after signing in (literals included) is appended to LOGDIR/<user>.log,
one command per line, CR LF and literal bytes kept, so a test reads back exactly what was sent.
"""
import base64, os, re, socket, ssl, sys, threading, time

PORT, CERT, KEY, LOGDIR = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
os.makedirs(LOGDIR, exist_ok=True)

HEADER = "FETCH (UID {uid} FLAGS ({flags}) BODY[HEADER.FIELDS (FROM SUBJECT MESSAGE-ID)] {{{n}}}\r\n{hdr})\r\n"

GMAIL_LIST = [
    '(\\HasNoChildren) "/" "INBOX"',
    '(\\HasChildren \\Noselect) "/" "[Gmail]"',
    '(\\All \\HasNoChildren) "/" "[Gmail]/All Mail"',
    '(\\Drafts \\HasNoChildren) "/" "[Gmail]/Drafts"',
    '(\\HasNoChildren \\Sent) "/" "[Gmail]/Sent Mail"',
    '(\\HasNoChildren \\Junk) "/" "[Gmail]/Spam"',
    '(\\HasNoChildren \\Trash) "/" "[Gmail]/Bin"',
    '(\\HasNoChildren) "/" "Work \\"2024\\""',
]
PLAIN_LIST = ['(\\HasNoChildren) "." INBOX', '(\\HasNoChildren) "." "Sent"', '(\\HasNoChildren \\Sent) "." "Sent Items"',
              '(\\HasNoChildren) "." "Deleted Items"', '() NIL "Odd {5}"']


def header_item(seq, uid, subject, seen=False):
    hdr = f"From: Bob <bob@example.test>\r\nSubject: {subject}\r\nMessage-ID: <u{uid}@example.test>\r\n\r\n"
    return f"* {seq} " + HEADER.format(uid=uid, flags="\\Seen" if seen else "", n=len(hdr.encode()), hdr=hdr)


def numbers(sequence_set, top):
    out = []
    for part in sequence_set.split(","):
        if ":" in part:
            a, b = part.split(":")
            a = top if a == "*" else int(a)
            b = top if b == "*" else int(b)
            out.extend(range(min(a, b), max(a, b) + 1))
        else:
            out.append(top if part == "*" else int(part))
    return out


class Box:
    """A folder of the scenario: `exists` messages; sequence n has UID uid_base + n."""
    def __init__(self, exists=5, uid_base=0, search_all=None, status=True, validity=7, uidnext=None):
        self.exists, self.uid_base, self.search_all, self.status, self.validity = exists, uid_base, search_all, status, validity
        self.uidnext = uidnext


def answer(scn, tag, cmd, conn):
    """The reply to one command (str), or None after the scenario took over the connection."""
    u = cmd.upper()
    box = scn.get("box", Box())
    ok = f"{tag} OK done\r\n"
    if "no" in scn and not u.startswith(("LOGOUT",)):
        return scn["no"].format(tag=tag)
    if "stall" in scn and u.startswith(scn["stall"]):
        return silent(tag, cmd, conn)
    if u.startswith("APPEND") and "append" in scn:
        return scn["append"].format(tag=tag)
    if u.startswith("LIST") and scn.get("list_no"):
        return f"{tag} NO [UNAVAILABLE] folder list is not OK now\r\n"
    if u.startswith("LIST"):
        return "".join(f"* LIST {l}\r\n" for l in scn.get("list", PLAIN_LIST)) + ok
    if u.startswith("STATUS"):
        if not box.status:
            return f"{tag} NO no status here\r\n"
        return f"* STATUS INBOX (MESSAGES {box.exists})\r\n" + ok
    if u.startswith("SELECT"):
        if "select_no" in scn and scn["select_no"] in cmd:
            return f"{tag} NO [NONEXISTENT] no such folder\r\n"
        ex = f"* {box.exists} EXISTS\r\n" if box.status else ""
        nx = f"* OK [UIDNEXT {box.uidnext}] next\r\n" if box.uidnext else ""
        return ex + nx + f"* OK [UIDVALIDITY {box.validity}] ok\r\n{tag} OK [READ-WRITE] selected\r\n"
    if u.startswith("UID SEARCH CHARSET") and scn.get("nocharset"):
        return f"{tag} BAD [BADCHARSET (US-ASCII)] no such charset\r\n"
    if u.startswith("UID SEARCH UID *") and scn.get("no_top"):
        return "* SEARCH\r\n" + ok
    if u.startswith("UID SEARCH UID *"):
        return f"* SEARCH {box.uid_base + box.exists if box.exists else scn.get('top', 0)}\r\n" + ok
    m = re.match(r"UID SEARCH UID (\d+):(\d+)$", cmd)
    if m and "window" in scn:
        a, b = int(m.group(1)), int(m.group(2))
        hits = [x for x in scn["window"] if a <= x <= b]
        return "* SEARCH " + " ".join(map(str, hits)) + "\r\n" + ok
    if u.startswith("UID SEARCH"):
        return "* SEARCH " + scn.get("search", "5 3 5 0 12") + "\r\n" + ok
    if u.startswith("SEARCH ALL"):
        if box.search_all is not None:
            return "* SEARCH " + box.search_all + "\r\n" + ok
        return "* SEARCH " + " ".join(str(i) for i in range(1, box.exists + 1)) + "\r\n" + ok
    if scn.get("no_fetch_star") and u.startswith("FETCH * "):
        return ok
    if "fetch" in scn and "FETCH" in u:
        return scn["fetch"](tag, cmd, conn)
    m = re.match(r"(UID )?FETCH ([0-9:,*]+) ", cmd, re.I)
    if m:
        top = box.uid_base + box.exists
        out = []
        for n in numbers(m.group(2), top if m.group(1) else box.exists):
            seq, uid = (n - box.uid_base, n) if m.group(1) else (n, n + box.uid_base)
            out.append(header_item(seq, uid, f"m{uid}", seen=uid % 2 == 0))
        return "".join(out) + ok
    m = re.match(r"UID COPY \d+ (.*)$", cmd)
    if m and "copy_ok" in scn:
        return ok if m.group(1) == scn["copy_ok"] else f"{tag} NO [TRYCREATE] no such folder\r\n"
    return ok


def literal_tag_fetch(tag, cmd, conn):
    # the next tag inside a literal, and a fake response start inside the header text
    nxt = "pn" + str(int(tag[2:]) + 1)
    hdr = f"Subject: trap\r\n{tag} OK fake end\r\n* 9 FETCH (UID 99 FLAGS (\\Seen))\r\n{nxt} OK later\r\n\r\n"
    return (f"* 1 FETCH (UID 41 FLAGS () BODY[HEADER.FIELDS (SUBJECT)] {{{len(hdr)}}}\r\n{hdr})\r\n"
            f"* 2 FETCH (FLAGS (\\Seen) UID 42 BODY[HEADER.FIELDS (SUBJECT)] {{0}}\r\n)\r\n{tag} OK done\r\n")


def endless(tag, cmd, conn):
    line = b"* OK " + b"x" * 4000 + b"\r\n"
    chunk = line * 64
    try:
        while True:
            conn.sendall(chunk)
    except OSError:
        pass
    return None


def silent(tag, cmd, conn):
    time.sleep(30)
    return None


def trickle(tag, cmd, conn):
    # a reply that keeps moving for about 3 s, a few bytes every 100 ms, as over a slow link
    text = b"* 1 FETCH (UID 1 FLAGS ())\r\n" + f"{tag} OK done\r\n".encode()
    for i in range(0, len(text), 1):
        conn.sendall(text[i:i + 1])
        time.sleep(3.0 / len(text))
    return None


def cut_literal(tag, cmd, conn):
    conn.sendall(b"* 1 FETCH (UID 1 BODY[HEADER.FIELDS (SUBJECT)] {1000}\r\nSubject: only a bit")
    return None


def garbage(tag, cmd, conn):
    conn.sendall(bytes(range(256)) * 8 + b"\r\n" + b"\xff\xfe garbage\r\n")
    return None


SCENARIOS = {
    "plain": {},
    "gmail": {"list": GMAIL_LIST},
    "nocharset": {"nocharset": True},
    "nook": {"no": "{tag} NO [CANNOT] this is not OK\r\n"},
    "stalllist": {"stall": "LIST"},
    "uidnext": {"box": Box(exists=5, uid_base=100, uidnext=106), "no_top": True, "no_fetch_star": True,
                "search": "103 104 105"},
    # folders under INBOX without special-use marks, and no answer to "UID SEARCH UID *"
    "courier": {"box": Box(exists=5, uid_base=100), "no_top": True, "search": "103 104 105",
                "list": ['(\\HasChildren) "." "INBOX"', '(\\HasNoChildren) "." "INBOX.Trash"',
                         '(\\HasNoChildren) "." "INBOX.Drafts"', '(\\HasNoChildren) "." "INBOX.Spam"']},
    "nolist": {"list_no": True},
    "appendno": {"append": "{tag} NO [OVERQUOTA] quota is not OK\r\n"},
    "longno": {"no": "{tag} NO " + "y" * 300 + "\r\n"},
    "littag": {"fetch": literal_tag_fetch},
    "endless": {"fetch": endless},
    "silent": {"fetch": silent},
    "trickle": {"fetch": trickle},
    "cut": {"fetch": cut_literal},
    "garbage": {"fetch": garbage},
    "deleteditems": {"copy_ok": '"Deleted Items"', "list": ['(\\HasNoChildren) "." INBOX', '(\\HasNoChildren) "." "Deleted Items"']},
    "notrash": {"copy_ok": "none", "list": ['(\\HasNoChildren) "." INBOX']},
    "bigtrash": {"copy_ok": '"Bin Folder"', "list": ['(\\HasNoChildren) "." INBOX', '(\\Trash) "." "Bin Folder"']},
    "byuid": {"box": Box(exists=101, uid_base=4999, search_all=" ".join(str(i) for i in range(5000, 5101)))},
    "nosearchall": {"box": Box(exists=30, search_all="")},
    "nocount": {"box": Box(exists=0, search_all="", status=False), "top": 9000,
                "window": list(range(8500, 8701)) + list(range(7000, 7100))},
    "renumbered": {"box": Box(validity=99)},
    "sentfirst": {"list": PLAIN_LIST},
    "selectno": {"select_no": "Gone"},
    # names sent as literals; the second literal holds text shaped like a LIST line of its own
    "litlist": {"list": ['(\\Drafts) "/" {9}\r\nMy Drafts', '() "/" {30}\r\nx\r\n* LIST (\\Sent) "/" "Fake"\r\n']},
}


class Conn:
    def __init__(self, sock):
        self.sock, self.buf, self.user, self.log = sock, b"", None, None

    def read_line(self):
        while b"\r\n" not in self.buf:
            data = self.sock.recv(65536)
            if not data:
                raise EOFError
            self.buf += data
        line, self.buf = self.buf.split(b"\r\n", 1)
        return line

    def read_command(self):
        """One command with its literals; the go-ahead is sent for each synchronising literal."""
        cmd = self.read_line()
        while True:
            m = re.search(rb"\{(\d+)(\+?)\}$", cmd)
            if not m:
                return cmd
            if not m.group(2):
                self.sock.sendall(b"+ go ahead\r\n")
            n = int(m.group(1))
            while len(self.buf) < n:
                data = self.sock.recv(65536)
                if not data:
                    raise EOFError
                self.buf += data
            cmd += b"\r\n" + self.buf[:n]
            self.buf = self.buf[n:]
            cmd += self.read_line()

    def send(self, text):
        self.sock.sendall(text.encode("utf-8", "surrogateescape") if isinstance(text, str) else text)


def sign_in(c, tag, words):
    """Returns the user name when the command signs in."""
    verb = words[1].upper() if len(words) > 1 else ""
    if verb == "LOGIN" and len(words) >= 4:
        return words[2].strip('"')
    if verb == "AUTHENTICATE" and len(words) >= 3:
        data = words[3] if len(words) > 3 else None
        if data is None:
            c.send("+ \r\n")
            data = c.read_line().decode()
        raw = base64.b64decode(data + "===")
        if words[2].upper() == "PLAIN":
            return raw.split(b"\0")[1].decode()
        m = re.match(rb"user=([^\x01]*)\x01", raw)
        return m.group(1).decode() if m else "unknown"
    return None


def serve(sock):
    c = Conn(sock)
    try:
        c.send("* OK scripted IMAP ready\r\n")
        while True:
            raw = c.read_command()
            text = raw.decode("utf-8", "surrogateescape")
            words = text.split(" ")
            tag = words[0]
            if c.user is None:
                verb = words[1].upper() if len(words) > 1 else ""
                if verb == "CAPABILITY":
                    c.send("* CAPABILITY IMAP4rev1 SASL-IR AUTH=PLAIN AUTH=XOAUTH2\r\n" + f"{tag} OK done\r\n")
                    continue
                user = sign_in(c, tag, words)
                if user is None:
                    c.send(f"{tag} NO sign in first\r\n")
                    continue
                c.user = user
                c.log = open(os.path.join(LOGDIR, re.sub(r"[^A-Za-z0-9+._-]", "_", user) + ".log"), "ab")
                c.send(f"{tag} OK signed in\r\n")
                continue
            c.log.write(raw.split(b" ", 1)[1] + b"\n" if b" " in raw else raw + b"\n")
            c.log.flush()
            if len(words) > 1 and words[1].upper() == "LOGOUT":
                c.send(f"* BYE\r\n{tag} OK bye\r\n")
                break
            scn = SCENARIOS.get(c.user.split("+")[0].split("@")[0], {})
            reply = answer(scn, tag, text.split(" ", 1)[1] if " " in text else "", c.sock)
            if reply is None:
                break
            c.send(reply)
    except (EOFError, OSError, ssl.SSLError, ValueError, IndexError):
        pass
    finally:
        try:
            sock.unwrap()
        except (OSError, ssl.SSLError, ValueError):
            pass
        try:
            sock.close()
        except OSError:
            pass
        if c.log:
            c.log.close()


def main():
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(CERT, KEY)
    srv = socket.create_server(("127.0.0.1", PORT), reuse_port=False)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    while True:
        s, _ = srv.accept()

        def run(s=s):
            try:
                t = ctx.wrap_socket(s, server_side=True)
            except (OSError, ssl.SSLError):
                s.close()
                return
            serve(t)

        threading.Thread(target=run, daemon=True).start()


main()
