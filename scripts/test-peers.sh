#!/bin/bash
# Loopback peers for the tests, started and stopped by CTest fixtures.
# usage: test-peers.sh up|down DIR BASE_PORT HOUSE_IP
# Ports from BASE: +0 HTTPS scripted peer, +1 its plain-HTTP twin, +10 IMAP (STARTTLS required),
# +11 IMAPS, +12 scripted IMAP peer (TLS), +20 SMTP submission (STARTTLS required), +21 SMTPS,
# +23 scripted SMTP peer (plain, slow or stalling DATA), +30 OAuth token introspection.
# A CA made for this run signs a certificate for localhost, 127.0.0.x and *.quillet.test; the tests
# trust DIR/ca.pem only. DIR/peers.env tells the tests where everything is.
set -eu
cmd=$1; dir=$(realpath -m "$2"); base=$3; house_ip=$4
here=$(cd "$(dirname "$0")/../tests/peers" && pwd)
PY=/usr/bin/python3   # Debian's python, which has aiosmtpd (a pyenv one may come first on PATH)
ports="$base $((base+1)) $((base+10)) $((base+11)) $((base+12)) $((base+20)) $((base+21)) $((base+22)) $((base+23)) $((base+30))"

port_open() { (exec 3<>/dev/tcp/$1/$2) 2>/dev/null; }
wait_open() { for _ in $(seq 200); do port_open "$1" "$2" && return 0; sleep 0.05; done; echo "test-peers: $1:$2 did not open" >&2; return 1; }
wait_closed() { for _ in $(seq 100); do port_open 127.0.0.1 "$1" || return 0; sleep 0.05; done; echo "test-peers: port $1 still open" >&2; return 1; }
stop_pid() { [ -f "$1" ] && kill "$(cat "$1")" 2>/dev/null || true; rm -f "$1"; }

down() {
  stop_pid "$dir/https.pid"; stop_pid "$dir/smtp.pid"; stop_pid "$dir/introspect.pid"; stop_pid "$dir/imap.pid"; stop_pid "$dir/scripted-smtp.pid"
  stop_pid "$dir/dovecot/run/master.pid"
  for p in $ports; do wait_closed "$p"; done
}

if [ "$cmd" = down ]; then down; exit 0; fi
down 2>/dev/null || true
mkdir -p "$dir"; cd "$dir"

# certificates, new for every run
rm -f ca.* srv.*
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 7 -subj /CN=quillet-test-ca \
  -keyout ca.key -out ca.pem 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost -keyout srv.key -out srv.csr 2>/dev/null
printf 'subjectAltName=DNS:localhost,DNS:*.quillet.test,DNS:house.quillet.test,DNS:www.house.quillet.test,IP:127.0.0.1,IP:127.0.0.2,IP:127.0.0.3,IP:%s\n' "$house_ip" > srv.ext
openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 7 -extfile srv.ext -out srv.crt 2>/dev/null
chmod 644 srv.key

# scripted HTTPS peer
setsid $PY "$here/scripted_https.py" "$base" $((base+1)) srv.crt srv.key "$house_ip" > https.log 2>&1 < /dev/null &
echo $! > https.pid

# Dovecot with its own config and folders; mail belongs to nobody (the mail uid must not be 0)
D=$dir/dovecot; rm -rf "$D"; mkdir -p "$D/run" "$D/state" "$D/home/alice/Maildir/"{cur,new,tmp}
sed -e "s|@D@|$D|g" -e "s|@CERTS@|$dir|g" -e "s|@IMAP@|$((base+10))|g" -e "s|@IMAPS@|$((base+11))|g" \
  "$here/dovecot.conf.in" > "$D/dovecot.conf"
echo 'alice:{PLAIN}secret1' > "$D/users"
printf 'introspection_mode = post\nintrospection_url = http://127.0.0.1:%d/introspect\nusername_attribute = username\nactive_attribute = active\nactive_value = true\n' \
  $((base+30)) > "$D/oauth2.conf.ext"
setsid $PY "$here/oauth_token_check.py" $((base+30)) > introspect.log 2>&1 < /dev/null &
echo $! > introspect.pid
for i in 1 2 3; do
  printf 'From: Bob <bob@example.test>\r\nTo: alice@example.test\r\nSubject: test %s\r\nDate: Mon, 1 Jan 2024 10:0%s:00 +0000\r\nMessage-ID: <m%s@example.test>\r\n\r\nbody %s\r\n' \
    $i $i $i $i > "$D/home/alice/Maildir/new/170000000$i.M${i}P1.qm"
done
# --- crafted letters for the body-fetch and attachment tests: their own user dora/secret4, so the
# --- other mailbox tests never see them; INBOX holds tests/peers/crafted_letters.py's letters, Sent is empty
mkdir -p "$D/home/dora/Maildir/"{cur,new,tmp} "$D/home/dora/Maildir/.Sent/"{cur,new,tmp}
echo 'dora:{PLAIN}secret4' >> "$D/users"
$PY "$here/crafted_letters.py" "$D/home/dora/Maildir/new"
# dora's folder Parts holds tests/data/mail/parts/*.eml, UIDs 1, 2, ... in file-name order
mkdir -p "$D/home/dora/Maildir/.Parts/"{cur,new,tmp}
n=0; for f in "$here/../data/mail/parts/"*.eml; do
  n=$((n+1)); cp "$f" "$D/home/dora/Maildir/.Parts/new/17200000$(printf %02d $n).M${n}P1.parts"
done
# --- end of crafted letters
# qm-* users sign in with "qm-secret" and start empty, so a test that changes a mailbox can own one;
# qm-pager holds enough letters for real paging, a Sent folder and the special-use folders
P=$D/home/qm-pager/Maildir
$PY "$here/seed_maildir.py" "$P" 2500 1700000001 inbox
$PY "$here/seed_maildir.py" "$P/.Sent" 40 1700000002 sent
$PY "$here/seed_maildir.py" "$P/.Drafts" 2 1700000003 sent
$PY "$here/seed_maildir.py" "$P/.Junk" 1 1700000004 inbox
$PY "$here/seed_maildir.py" "$P/.Trash" 0 1700000005 inbox
printf 'Sent\nDrafts\nJunk\nTrash\n' > "$P/subscriptions"
# a big folder for the IMAP benchmark, only when asked for
[ "${QM_PEERS_BIG:-0}" = 1 ] && $PY "$here/seed_maildir.py" "$D/home/qm-bench/Maildir" 20000 1700000006 inbox
chown -R nobody:nogroup "$D/home"
/usr/sbin/dovecot -c "$D/dovecot.conf" < /dev/null > /dev/null 2>&1

# scripted IMAP peer: what Dovecot will not do (Gmail folders, hostile replies); logs under imap-log
rm -rf "$dir/imap-log"
setsid $PY "$here/scripted_imap.py" $((base+12)) srv.crt srv.key "$dir/imap-log" > imap.log 2>&1 < /dev/null &
echo $! > imap.pid

# SMTP sink: every message it accepts is kept as a .eml file in DIR/smtp-out
setsid $PY -W ignore "$here/smtp_sink.py" "$dir" "$dir/smtp-out" alice secret1 $((base+21)) $((base+20)) $((base+22)) "$house_ip" > smtp.log 2>&1 < /dev/null &
echo $! > smtp.pid

# scripted SMTP peer: DATA read slowly, or not read to its end
setsid $PY "$here/scripted_smtp.py" $((base+23)) > scripted-smtp.log 2>&1 < /dev/null &
echo $! > scripted-smtp.pid

for p in $ports; do wait_open 127.0.0.1 "$p"; done
house=""
for _ in $(seq 40); do port_open "$house_ip" 443 && { house=$house_ip; break; }; grep -qs 'no house listener' https.log && break; sleep 0.05; done
# implicit TLS on the standard port 465 as well (the program picks smtps:// by that port), on the pinned address
smtps465=""
for _ in $(seq 40); do port_open "$house_ip" 465 && { smtps465=$house_ip; break; }; grep -qs 'no smtps 465' smtp.log && break; sleep 0.05; done
cat > peers.env <<ENV
CA=$dir/ca.pem
HTTPS_PORT=$base
HTTP_PORT=$((base+1))
IMAP_PORT=$((base+10))
IMAPS_PORT=$((base+11))
SCRIPTED_IMAP_PORT=$((base+12))
SMTP_PORT=$((base+20))
SMTPS_PORT=$((base+21))
SMTP_SMALL_PORT=$((base+22))
SCRIPTED_SMTP_PORT=$((base+23))
SMTP_OUT=$dir/smtp-out
SMTPS465_HOST=$smtps465
HOUSE_IP=$house
HOUSE_HOST=house.quillet.test
ENV
echo "test peers up in $dir"
