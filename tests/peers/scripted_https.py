#!/usr/bin/env python3
"""Scripted web peer for the tests: answers recorded replies per method and path and records every
request it gets. Listens with TLS on 127.0.0.1:HTTPS_PORT, in plain text on 127.0.0.1:HTTP_PORT (for
redirects that must not be followed), and with TLS on HOUSE_IP:443 when that address can be bound
(the house service's pinned address in the tests).

Control paths (on any listener):
  POST /__script    {"method": "GET", "path": "/a?b=1", "replies": [reply, ...]} sets one route;
                    the replies are used in order and the last one repeats. With "host": "name" the
                    route answers only requests whose Host header (without its port) is that name,
                    before any route without a host.
  GET  /__requests?prefix=/a   the recorded requests whose path starts with the prefix; each holds
                    "start" and "end" (seconds on one clock): when it arrived and when its reply,
                    after any delay, began to go out (a test counts how many overlapped).
A reply: {"status": 200, "headers": {...}, "body": "text" | "body_b64": "..." | "json": value,
          "gzip": true, "delay": seconds, "cut": bytes, "stall": seconds, "redirect": "url", "drop": true}
With "cut" the body is sent up to that byte and the connection closed; with "stall" as well, the
peer first waits that long after the cut bytes (a server that stops mid-body).
Every recorded request names its connection ("conn", a number per accepted connection) and
whether that connection's TLS handshake resumed a session ("resumed"), so a test can count the
handshakes its own requests needed.
"{https}" and "{http}" in a redirect stand for this peer's own base addresses.
"""
import base64, gzip, json, socket, ssl, sys, threading, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

lock = threading.Lock()
routes = {}
connections = [0]
recorded = []
bases = {}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "ScriptedPeer/1"

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        with lock:
            connections[0] += 1
            self.conn = connections[0]
        if isinstance(self.request, ssl.SSLSocket):
            try:
                self.request.do_handshake()
            except (ssl.SSLError, OSError):
                self.close_connection = True
                raise

    def _send(self, status, body=b"", headers=None):
        self.send_response(status)
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def _control(self, url, body):
        if url.path == "/__script" and self.command == "POST":
            route = json.loads(body)
            with lock:
                key = (route.get("method", "GET").upper(), route.get("host", "").lower(), route["path"])
                routes[key] = {"replies": route["replies"], "next": 0}
            self._send(200, b'{"ok":true}', {"Content-Type": "application/json"})
        elif url.path == "/__requests":
            prefix = parse_qs(url.query).get("prefix", [""])[0]
            with lock:
                rows = [r for r in recorded if r["path"].startswith(prefix)]
            self._send(200, json.dumps(rows).encode(), {"Content-Type": "application/json"})
        else:
            self._send(404, b"unknown control path")

    def _answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        url = urlsplit(self.path)
        if url.path.startswith("/__"):
            return self._control(url, body)
        local = self.request.getsockname()
        row = {"method": self.command, "path": self.path, "body": body.decode("utf-8", "replace"),
               "headers": {k.lower(): v for k, v in self.headers.items()},
               "local": "%s:%d" % (local[0], local[1]), "tls": isinstance(self.request, ssl.SSLSocket),
               "conn": self.conn,
               "resumed": bool(isinstance(self.request, ssl.SSLSocket) and self.request.session_reused),
               "start": time.monotonic(), "end": None}
        with lock:
            recorded.append(row)
            host = (self.headers.get("Host") or "").lower()
            host = host.rsplit(":", 1)[0] if not host.endswith("]") else host
            route = None
            for h in (host, ""):
                route = route or routes.get((self.command, h, self.path)) or routes.get((self.command, h, url.path)) \
                    or routes.get(("*", h, self.path)) or routes.get(("*", h, url.path))
            reply = None
            if route:
                reply = route["replies"][min(route["next"], len(route["replies"]) - 1)]
                route["next"] += 1
        if reply is not None and reply.get("delay"):
            time.sleep(float(reply["delay"]))
        # before the reply goes out, so the client cannot have started its next request yet
        with lock:
            row["end"] = time.monotonic()
        if reply is None:
            return self._send(404, ("no scripted reply for %s %s" % (self.command, self.path)).encode(),
                              {"Content-Type": "text/plain"})
        if reply.get("drop"):
            self.close_connection = True
            self.request.shutdown(socket.SHUT_RDWR)
            return
        headers = dict(reply.get("headers", {}))
        if "json" in reply:
            data = json.dumps(reply["json"], separators=(",", ":")).encode()
            headers.setdefault("Content-Type", "application/json")
        elif "body_b64" in reply:
            data = base64.b64decode(reply["body_b64"])
        else:
            data = reply.get("body", "").encode()
        status = int(reply.get("status", 200))
        if "redirect" in reply:
            loc = reply["redirect"].replace("{https}", bases["https"]).replace("{http}", bases["http"])
            headers["Location"] = loc
            if "status" not in reply:
                status = 302
        if reply.get("gzip"):
            data = gzip.compress(data)
            headers["Content-Encoding"] = "gzip"
        if "cut" in reply:
            # announce the whole body, send part of it, then hang up
            self.send_response(status)
            for k, v in headers.items():
                self.send_header(k, v)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: int(reply["cut"])])
            self.wfile.flush()
            if reply.get("stall"):
                time.sleep(float(reply["stall"]))
            self.close_connection = True
            return
        self._send(status, data, headers)

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = _answer


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    # The default backlog of 5 drops connections when a whole test run hits the peer at once (eight
    # refresh threads of one test alone open eight); a dropped one never reaches the recorder.
    request_queue_size = 256

    def __init__(self, addr, ctx):
        self.ctx = ctx
        super().__init__(addr, Handler)

    def handle_error(self, request, client_address):
        # port probes and clients that hang up mid-handshake are normal here
        err = sys.exc_info()[1]
        if not isinstance(err, (ssl.SSLError, ConnectionError, OSError)):
            super().handle_error(request, client_address)

    def get_request(self):
        sock, addr = self.socket.accept()
        # headers and body leave in two writes; without this a kept connection waits out the
        # client's delayed acknowledgement (some 40 ms) before every body
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if self.ctx:
            # the handshake runs on the handler's thread, so a slow client cannot stall the others
            sock = self.ctx.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, addr


def main():
    https_port, http_port, cert, key, house_ip = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    bases["https"] = "https://localhost:%d" % https_port
    bases["http"] = "http://127.0.0.1:%d" % http_port
    servers = [Server(("127.0.0.1", https_port), ctx), Server(("127.0.0.1", http_port), None)]
    try:
        servers.append(Server((house_ip, 443), ctx))
        print("house listener on %s:443" % house_ip, flush=True)
    except OSError as e:
        print("no house listener: %s" % e, flush=True)
    for s in servers[1:]:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    servers[0].serve_forever()


if __name__ == "__main__":
    main()
