# Token check for the test Dovecot's oauth2 passdb: POST token=... answers {"active": true, "username": ...}.
# "good-token-alice" is alice's, "good-token-dora" dora's; "good-token-qm-NAME" is the token of the test's own mailbox qm-NAME.
import http.server, json, sys, urllib.parse
TOKENS = {"good-token-alice": "alice", "good-token-dora": "dora"}
class H(http.server.BaseHTTPRequestHandler):
    def _answer(self, token):
        user = TOKENS.get(token) or (token[len("good-token-"):] if token.startswith("good-token-qm-") else None)
        body = json.dumps({"active": True, "username": user} if user else {"active": False}).encode()
        self.send_response(200 if user else 401); self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body))); self.end_headers(); self.wfile.write(body)
    def do_POST(self):
        n = int(self.headers.get("Content-Length", 0)); form = urllib.parse.parse_qs(self.rfile.read(n).decode())
        self._answer(form.get("token", [""])[0])
    def do_GET(self):
        auth = self.headers.get("Authorization", ""); self._answer(auth[7:] if auth.startswith("Bearer ") else "")
    def log_message(self, *a): pass
http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), H).serve_forever()
