#!/usr/bin/env python3
"""Scripted SMTP peer for what a real server will not do on cue: take a letter's DATA slowly, or stop
reading in the middle of it. Plain SMTP on 127.0.0.1:PORT (the program allows that on loopback only);
any AUTH PLAIN or LOGIN is taken.

usage: scripted_smtp.py PORT

The first recipient's mailbox part picks how DATA is read:
  trickle...  a few kB at a time for TRICKLE_SECONDS, then at full speed; 250 once the whole letter is in
  stops...    the first STOP_AFTER bytes, then nothing more and no answer until the client goes
  anything else  at full speed.
"""
import socket, sys, threading, time

PORT = int(sys.argv[1])
TRICKLE_SECONDS = 5.0
TRICKLE_BYTES, TRICKLE_PAUSE = 4096, 0.02
STOP_AFTER = 65536


def read_line(conn, buf):
    while b"\r\n" not in buf[0]:
        chunk = conn.recv(65536)
        if not chunk:
            raise ConnectionError("closed")
        buf[0] += chunk
    line, buf[0] = buf[0].split(b"\r\n", 1)
    return line.decode("latin-1")


def read_data(conn, buf, how):
    """Reads up to the end-of-data line; False when the client left first."""
    data = bytearray(buf[0])
    buf[0] = b""
    started = time.monotonic()
    scanned = 0
    while True:
        end = 0 if data.startswith(b".\r\n") else data.find(b"\r\n.\r\n", max(0, scanned - 4))
        if end >= 0:
            break
        scanned = len(data)
        if how == "stops" and len(data) >= STOP_AFTER:
            # hold the connection without reading; the kernel's buffers fill and the sender stalls
            time.sleep(300)
            return False
        slow = how == "trickle" and time.monotonic() - started < TRICKLE_SECONDS
        chunk = conn.recv(TRICKLE_BYTES if slow else 1 << 20)
        if not chunk:
            return False
        data += chunk
        if slow:
            time.sleep(TRICKLE_PAUSE)
    buf[0] = bytes(data[end + (3 if end == 0 and data.startswith(b".\r\n") else 5):])
    return True


def serve(conn):
    buf = [b""]
    how = ""
    try:
        conn.sendall(b"220 scripted ESMTP\r\n")
        while True:
            line = read_line(conn, buf)
            word = line.split(" ", 1)[0].upper()
            if word in ("EHLO", "HELO"):
                conn.sendall(b"250-scripted\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n")
            elif word == "AUTH":
                parts = line.split()
                if len(parts) == 2:
                    conn.sendall(b"334 \r\n")
                    read_line(conn, buf)
                    if parts[1].upper() == "LOGIN":
                        conn.sendall(b"334 \r\n")
                        read_line(conn, buf)
                conn.sendall(b"235 2.7.0 ok\r\n")
            elif word == "MAIL":
                how = ""
                conn.sendall(b"250 ok\r\n")
            elif word == "RCPT":
                if not how:
                    box = line[line.find("<") + 1:].lower()
                    how = "trickle" if box.startswith("trickle") else "stops" if box.startswith("stops") else "plain"
                conn.sendall(b"250 ok\r\n")
            elif word == "DATA":
                conn.sendall(b"354 go on\r\n")
                if not read_data(conn, buf, how):
                    return
                conn.sendall(b"250 ok queued\r\n")
            elif word == "QUIT":
                conn.sendall(b"221 bye\r\n")
                return
            else:
                conn.sendall(b"250 ok\r\n")
    except (OSError, ConnectionError):
        pass
    finally:
        conn.close()


listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
# a small receive buffer, set before listen so accepted connections keep it: a slow reader is then felt
# by the sender at once instead of after megabytes
listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16384)
listener.bind(("127.0.0.1", PORT))
listener.listen(16)
print("ready", flush=True)
while True:
    c, _ = listener.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
