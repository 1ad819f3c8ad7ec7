#!/usr/bin/env python3
"""The simulated internet: every public service the program talks to, served
from loopback addresses inside the test's network namespace.

    servers.py WORKDIR SCENARIODIR SCENARIO

WORKDIR holds hosts.json (name -> address, written by simnet.sh) and the
certificates; every request that arrives is appended to SCENARIODIR/log.jsonl
so the checks can see what the program sent. SCENARIODIR/ready appears once
every socket listens. Scenarios change single answers on top of the healthy
internet (see SCENARIOS at the end).
"""
import json
import os
import socket
import socketserver
import ssl
import struct
import sys
import threading
import time
import warnings
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

WORK = sys.argv[1]
SCDIR = sys.argv[2]
SCENARIO = sys.argv[3]
HOSTS = json.load(open(os.path.join(WORK, "hosts.json")))
ADDR_HOST = {ip: h for h, ip in HOSTS.items()}
PUBLIC_IP = "203.0.113.10"  # the address the "internet" sees for the machine
# IPv6 web hosts (simnet.sh puts these on lo). Only hosts that nothing else
# dials get an AAAA record, so no IPv4 probe is steered onto IPv6.
V6 = {"ipv6.google.com": "2001:db8:100::1", "www.cloudflare.com": "2001:db8:100::2"}

_log_lock = threading.Lock()


def log(kind, **rec):
    rec["kind"] = kind
    rec["t"] = time.time()
    with _log_lock, open(os.path.join(SCDIR, "log.jsonl"), "a") as f:
        f.write(json.dumps(rec) + "\n")


def cert(name):
    return os.path.join(WORK, "certs", name)


# ---------------------------------------------------------------- HTTP(S)

def r(status=200, body=b"", ctype="text/plain", headers=None):
    if isinstance(body, str):
        body = body.encode()
    h = {"Content-Type": ctype}
    h.update(headers or {})
    return status, h, body


def jr(obj, status=200):
    return r(status, json.dumps(obj), "application/json")


def healthy_route(host, method, path, body):
    """The answer of the working internet for one request."""
    p = path.split("?")[0]
    if host == "connectivitycheck.gstatic.com" and p == "/generate_204":
        return r(204)
    if host in ("api.ipify.org", "api64.ipify.org", "icanhazip.com", "checkip.amazonaws.com"):
        return r(200, PUBLIC_IP + "\n")
    if host == "ipwhois.app" and p.startswith("/json/"):
        return jr({"success": True, "country": "Brazil", "country_code": "BR", "region": "Sao Paulo",
                   "city": "Sao Paulo", "connection": {"isp": "Simnet Telecom", "asn": 64500, "org": "Simnet"}})
    if host == "ipapi.co" and p.endswith("/json/"):
        return jr({"error": False, "country_name": "Brazil", "country_code": "BR", "region": "Sao Paulo",
                   "city": "Sao Paulo", "asn": "AS64500", "org": "Simnet Telecom"})
    if host == "ip-api.com" and p.startswith("/json/"):
        return jr({"status": "success", "country": "Brazil", "countryCode": "BR", "regionName": "Sao Paulo",
                   "city": "Sao Paulo", "isp": "Simnet Telecom", "org": "Simnet", "as": "AS64500 Simnet"})
    if host == "internetdb.shodan.io":  # a home address nobody indexed
        return jr({"detail": "No information available"}, 404)
    if host == "status.office365.com" and p == "/api/v2/status.json":
        return jr({"status": "ok", "issues": []})
    if host == "outlook.office365.com" and p == "/owa/healthcheck.htm":
        return r(200, "200 OK")
    if host == "speed.cloudflare.com" and p == "/__down":
        n = 0
        for kv in (path.split("?", 1)[1] if "?" in path else "").split("&"):
            if kv.startswith("bytes="):
                n = int(kv[6:] or 0)
        return r(200, b"\0" * min(n, 64 << 20), "application/octet-stream")  # streamed by Handler.speed_test
    if host == "speed.cloudflare.com" and p == "/__up" and method == "POST":
        return r(200)
    if host == "www.googleapis.com" and p.startswith("/pagespeedonline/"):
        return jr({"lighthouseResult": {"categories": {"performance": {"score": 0.97}}, "audits": {}}})
    if host.endswith("orvelta.example"):
        return maker_route(host, method, p, body)
    if host.startswith("www.loja-"):
        hdr = {"Strict-Transport-Security": "max-age=31536000; includeSubDomains"}
        if host == "www.loja-antiga.example":
            hdr = {}
        return r(200, "<html><head><title>Loja</title></head><body>ok</body></html>", "text/html; charset=utf-8", hdr)
    return r(200, "ok")


def build_bin(ranges, columns=8, pad_to=3400 * 1024):
    """A small IP2Location-format database (DB11 layout, IPv4 only, with the
    16-bit prefix index), padded above the program's minimum download size.
    ranges: sorted (first_address, cc, country, region, city)."""
    header, index_size = 64, 65536 * 8
    row4 = columns * 4
    idx4 = header
    base4 = idx4 + 2 * index_size  # the IPv6 index stays empty
    b = bytearray(base4 + (len(ranges) + 1) * row4)

    def put(off, v, n):
        b[off:off + n] = v.to_bytes(n, "little")

    def add_string(s):
        at = len(b)
        raw = s.encode()
        b.append(len(raw))
        b.extend(raw)
        return at

    for i, (first, cc, country, region, city) in enumerate(ranges):
        row = base4 + i * row4
        put(row, first, 4)
        c_at = len(b)
        b.append(len(cc))
        b.extend(cc.encode().ljust(2, b"\0"))
        add_string(country)
        r_at, city_at = add_string(region), add_string(city)
        put(row + 4, c_at, 4)
        put(row + 8, r_at, 4)
        put(row + 12, city_at, 4)
    put(base4 + len(ranges) * row4, 0xFFFFFFFF, 4)

    def row_of(ip):
        i = 0
        while i + 1 < len(ranges) and ranges[i + 1][0] <= ip:
            i += 1
        return i
    for pfx in range(65536):
        put(idx4 + pfx * 8, row_of(pfx << 16), 4)
        put(idx4 + pfx * 8 + 4, row_of((pfx << 16) | 0xFFFF), 4)
    b.extend(bytes(max(0, pad_to - len(b))))
    b[0], b[1], b[2], b[3], b[4] = 11, columns, 24, 12, 1
    put(5, len(ranges), 4)
    put(9, base4 + 1, 4)
    put(21, idx4 + 1, 4)
    b[29] = 1
    put(31, len(b), 4)
    return bytes(b)


def ip4(s):
    return int.from_bytes(socket.inet_aton(s), "big")


_bin = []


def geo_bin():
    if not _bin:
        _bin.append(build_bin([(0, "-", "-", "-", "-"),
                               (ip4("203.0.113.0"), "BR", "Brazil", "Sao Paulo", "Campinas"),
                               (ip4("203.0.114.0"), "-", "-", "-", "-")]))
    return _bin[0]


def maker_route(host, method, path, body):
    if host == "releases.orvelta.example":
        if path == "/tools/corvane/version.json":
            return jr({"latest": "4.0.0", "build_id": "simnet", "notes": "", "platforms": {
                "windows-amd64-cli": {"url": "https://releases.orvelta.example/corvane.exe"}}})
        if path == "/geoip/IP2LOCATION-LITE-DB11.BIN.etag":
            return r(200, "simnet-etag-1\n")
        if path == "/geoip/IP2LOCATION-LITE-DB11.BIN":
            return r(200, geo_bin(), "application/octet-stream")
        return r(404, "not found")
    if host == "share.orvelta.example" and method == "PUT" and path.startswith("/r/"):
        return jr({"url": "https://share.orvelta.example" + path, "id": path[3:]})
    if host == "hooks.orvelta.example" and method == "POST" and path == "/webhook/vuv-corvane":
        return jr({"ok": True, "ticket": "SIM-1", "message": "Chamado aberto"})
    return r(404, "not found")


ROUTE = healthy_route  # replaced per scenario


# ---------------------------------------------------------------- hostile peers
# The benchmark's misbehaving internet (bench/hostile_peers.sh): every HTTP
# answer, mail greeting, NTP and STUN reply misbehaves in one way.
HOSTILE = ""  # "", garbage, silence, headers, body, gzip, escape
ESCAPES = "\x1b[31m\x1b[2J\x1b]0;pwned\x07\x00\x1b\xc2\x9b"
HOLD_S = 120  # how long a silent or endless peer keeps going


def stream(write, first, chunk):
    end = time.monotonic() + HOLD_S
    try:
        write(first)
        while chunk and time.monotonic() < end:
            write(chunk)
    except (OSError, ssl.SSLError, ValueError):
        pass


GZIP_BOMB = b""


def gzip_bomb():
    import zlib
    c = zlib.compressobj(9, zlib.DEFLATED, 31)
    zero = bytes(1 << 20)
    return b"".join(c.compress(zero) for _ in range(1024)) + c.flush()  # 1 GiB of zeros


def hostile_http(w):
    if HOSTILE == "garbage":
        stream(w.write, bytes(range(256)) * 64 + b"\r\n\r\n", b"")
    elif HOSTILE == "silence":
        time.sleep(HOLD_S)
    elif HOSTILE == "headers":
        stream(w.write, b"HTTP/1.1 200 OK\r\n", b"X-Pad: " + b"h" * 1000 + b"\r\n")
    elif HOSTILE == "body":
        stream(w.write, b"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", b"b" * 65536)
    elif HOSTILE == "gzip":
        stream(w.write, b"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: %d\r\n\r\n"
               % len(GZIP_BOMB) + GZIP_BOMB, b"")


def poison(out):
    """Escape sequences in every text of a JSON answer, or around a text one."""
    try:
        obj = json.loads(out)
    except (ValueError, UnicodeDecodeError):
        if len(out) >= 65536:  # the geolocation database: binary, left alone
            return out
        return ESCAPES.encode() + out + ESCAPES.encode()

    def walk(v):
        if isinstance(v, str):
            return ESCAPES + v + ESCAPES
        if isinstance(v, list):
            return [walk(x) for x in v]
        if isinstance(v, dict):
            return {k: walk(x) for k, x in v.items()}
        return v
    return json.dumps(walk(obj)).encode()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def handle_any(self):
        n = int(self.headers.get("Content-Length") or 0)
        host = (self.headers.get("Host") or ADDR_HOST.get(self.server.server_address[0], "")).split(":")[0]
        if host == "speed.cloudflare.com" and self.path.split("?")[0] in ("/__down", "/__up") \
                and ROUTE(host, self.command, self.path.split("?")[0] + "?bytes=0", b"")[0] == 200:
            return self.speed_test(host, n)
        body = self.rfile.read(n) if n else b""
        log("http", host=host, port=self.server.server_address[1], method=self.command, path=self.path,
            headers=dict(self.headers), body=body[:8 << 20].decode("utf-8", "surrogateescape"))
        if HOSTILE and HOSTILE != "escape":
            hostile_http(self.wfile)
            self.close_connection = True
            return
        status, headers, out = ROUTE(host, self.command, self.path, body)
        if HOSTILE == "escape":
            out = poison(out)
        if status == 0:  # drop the connection without an answer
            self.close_connection = True
            return
        self.send_response(status)
        for k, v in headers.items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(out)))
        self.end_headers()
        if self.command != "HEAD":
            try:
                self.wfile.write(out)
            except OSError:
                pass

    def speed_test(self, host, n):
        """The speed-test service streams: any size down ("bytes=N"), any
        size up (read and discarded), on a kept-alive connection."""
        log("http", host=host, port=self.server.server_address[1], method=self.command, path=self.path,
            headers=dict(self.headers), body="", length=n)
        while n > 0:
            got = self.rfile.read(min(n, 1 << 20))
            if not got:
                self.close_connection = True
                return
            n -= len(got)
        size = 0
        if self.path.split("?")[0] == "/__down":
            for kv in (self.path.split("?", 1)[1] if "?" in self.path else "").split("&"):
                if kv.startswith("bytes="):
                    size = max(0, int(kv[6:] or 0))
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        chunk = memoryview(bytes(1 << 20))
        try:
            while size > 0 and self.command != "HEAD":
                k = min(size, len(chunk))
                self.wfile.write(chunk[:k])
                size -= k
        except OSError:
            self.close_connection = True

    do_GET = do_POST = do_PUT = do_HEAD = handle_any


class HTTPServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64


class TLSHTTPServer(HTTPServer):
    def __init__(self, addr, ctx):
        self.ctx = ctx
        super().__init__(addr, Handler)

    def get_request(self):
        conn, addr = self.socket.accept()
        return conn, addr

    def finish_request(self, request, client_address):
        # Handshake in the worker thread, so one stuck client cannot stall
        # the others.
        try:
            request.settimeout(10)
            tls = self.ctx.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError) as e:
            log("tls-fail", addr=self.server_address[0], error=str(e))
            return
        tls.settimeout(30)
        Handler(tls, client_address, self)


def tls_context(certfile, keyfile, old=False):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    if old:
        # A site still offering TLS 1.0: needs the lowest security level.
        ctx.set_ciphers("DEFAULT:@SECLEVEL=0")
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            ctx.minimum_version = ssl.TLSVersion.TLSv1
    ctx.load_cert_chain(certfile, keyfile)
    return ctx


# ---------------------------------------------------------------- DNS

def dns_name(data, off):
    labels = []
    while True:
        n = data[off]
        off += 1
        if n == 0:
            return ".".join(labels).lower(), off
        if n & 0xC0:
            raise ValueError("compressed name in question")
        labels.append(data[off:off + n].decode("ascii", "replace"))
        off += n


def dns_answer(query, table):
    tid, flags, qd = struct.unpack(">HHH", query[:6])
    name, off = dns_name(query, 12)
    qtype, qclass = struct.unpack(">HH", query[off:off + 4])
    question = query[12:off + 4]
    rcode, answers = 0, []
    if name not in table:
        rcode = 3
    else:
        for a in table[name]:
            fam = socket.AF_INET6 if ":" in a else socket.AF_INET
            t = 28 if fam == socket.AF_INET6 else 1
            if t == qtype:
                rd = socket.inet_pton(fam, a)
                answers.append(struct.pack(">HHHIH", 0xC00C, t, 1, 60, len(rd)) + rd)
    hdr = struct.pack(">HHHHHH", tid, 0x8180 | (flags & 0x0100) | rcode, 1, len(answers), 0, 0)
    return hdr + question + b"".join(answers), name, qtype


def dns_server(ip, table):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((ip, 53))

    def loop():
        while True:
            data, peer = s.recvfrom(4096)
            try:
                out, name, qtype = dns_answer(data, table)
            except Exception:  # malformed: ignore, like a real resolver dropping it
                continue
            log("dns", server=ip, name=name, qtype=qtype)
            s.sendto(out, peer)
    return loop


def silent_dns_server(ip, _table):
    # Takes every question and never answers: a resolver that is down
    # behind a firewall that drops, not one that refuses.
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((ip, 53))

    def loop():
        while True:
            data, _ = s.recvfrom(4096)
            try:
                name = dns_name(data, 12)[0]
            except Exception:
                name = "?"
            log("dns-unanswered", server=ip, name=name)
    return loop


# ---------------------------------------------------------------- NTP / STUN

NTP_EPOCH = 2208988800


def ntp_ts(t):
    sec = int(t) + NTP_EPOCH
    return struct.pack(">II", sec & 0xFFFFFFFF, int((t % 1) * (1 << 32)) & 0xFFFFFFFF)


def ntp_server(ip, offset):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((ip, 123))

    def loop():
        while True:
            data, peer = s.recvfrom(512)
            if len(data) < 48:
                continue
            log("ntp", server=ip)
            if HOSTILE == "silence":
                continue
            if HOSTILE and HOSTILE != "escape":
                s.sendto(bytes(range(48)) if HOSTILE == "garbage" else b"\x1c" * 1400, peer)
                continue
            now = time.time() + offset
            pkt = bytes([0x24, 2, data[2], 0xEC]) + struct.pack(">II", 0x100, 0x100) + b"SIMN"
            pkt += ntp_ts(now - 30) + data[40:48] + ntp_ts(now) + ntp_ts(now)
            s.sendto(pkt, peer)
    return loop


def stun_server(ip, port, mapped_ip):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((ip, port))

    def loop():
        while True:
            data, peer = s.recvfrom(2048)
            if len(data) < 20 or data[0:2] != b"\x00\x01" or data[4:8] != b"\x21\x12\xa4\x42":
                continue
            log("stun", server=ip, port=port)
            if HOSTILE == "silence":
                continue
            if HOSTILE and HOSTILE != "escape":
                s.sendto(b"\x01\x01\x00\x08\x21\x12\xa4\x42" + data[8:20] + b"\x00\x20\xff\xff" + b"\xee" * 1400, peer)
                continue
            tid = data[8:20]
            xport = peer[1] ^ 0x2112
            xaddr = struct.unpack(">I", socket.inet_aton(mapped_ip))[0] ^ 0x2112A442
            attr = struct.pack(">HHBBHI", 0x0020, 8, 0, 1, xport, xaddr)
            s.sendto(struct.pack(">HHI", 0x0101, len(attr), 0x2112A442) + tid + attr, peer)
    return loop


# ---------------------------------------------------------------- mail and TCP

class LineServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def mail_handler(proto, ctx, implicit_tls):
    class H(socketserver.BaseRequestHandler):
        def handle(self):
            sock = self.request
            sock.settimeout(15)
            if implicit_tls:
                try:
                    sock = ctx.wrap_socket(sock, server_side=True)
                except (OSError, ssl.SSLError):
                    return
            f = sock.makefile("rwb", buffering=0)
            greet = {"smtp": b"220 simnet.outlook.office365.com Microsoft ESMTP MAIL Service ready\r\n",
                     "imap": b"* OK The Microsoft Exchange IMAP4 service is ready.\r\n",
                     "pop3": b"+OK The Microsoft Exchange POP3 service is ready.\r\n"}[proto]
            if HOSTILE == "escape":
                greet = greet[:4] + ESCAPES.encode() + greet[4:]
            elif HOSTILE:
                return hostile_http(f)
            f.write(greet)
            tls_done = implicit_tls
            while True:
                try:
                    line = f.readline()
                except (OSError, ssl.SSLError):
                    return
                if not line:
                    return
                cmd = line.decode("utf-8", "replace").strip()
                log("mail", proto=proto, cmd=cmd)
                up = cmd.upper()
                if proto == "smtp":
                    if up.startswith("EHLO") or up.startswith("HELO"):
                        ext = [b"250-simnet Hello", b"250-SIZE 157286400", b"250-8BITMIME"]
                        ext.append(b"250-AUTH LOGIN XOAUTH2" if tls_done else b"250-STARTTLS")
                        f.write(b"\r\n".join(ext) + b"\r\n250 SMTPUTF8\r\n")
                    elif up == "STARTTLS":
                        f.write(b"220 2.0.0 SMTP server ready\r\n")
                        try:
                            sock = ctx.wrap_socket(sock, server_side=True)
                        except (OSError, ssl.SSLError):
                            return
                        f = sock.makefile("rwb", buffering=0)
                        tls_done = True
                    elif up == "QUIT":
                        f.write(b"221 2.0.0 Service closing transmission channel\r\n")
                        return
                    else:
                        f.write(b"500 5.3.3 Unrecognized command\r\n")
                elif proto == "imap":
                    tag = cmd.split(" ", 1)[0]
                    if "CAPABILITY" in up:
                        f.write(b"* CAPABILITY IMAP4 IMAP4rev1 AUTH=PLAIN AUTH=XOAUTH2 SASL-IR UIDPLUS "
                                b"ID UNSELECT CHILDREN IDLE NAMESPACE LITERAL+\r\n")
                        f.write(tag.encode() + b" OK CAPABILITY completed.\r\n")
                    elif "LOGOUT" in up:
                        f.write(b"* BYE Microsoft Exchange Server IMAP4 server signing off.\r\n")
                        f.write(tag.encode() + b" OK LOGOUT completed.\r\n")
                        return
                    else:
                        f.write(tag.encode() + b" BAD Command Error.\r\n")
                else:
                    if up == "CAPA":
                        f.write(b"+OK\r\nTOP\r\nUIDL\r\nSASL PLAIN XOAUTH2\r\nUSER\r\n.\r\n")
                    elif up == "QUIT":
                        f.write(b"+OK Microsoft Exchange Server POP3 server signing off.\r\n")
                        return
                    else:
                        f.write(b"-ERR Command is not valid in this state.\r\n")
    return H


class LineServer6(LineServer):
    address_family = socket.AF_INET6


def proxy_handler(require_auth):
    """A forward proxy as offices run them: CONNECT for HTTPS, absolute URLs
    for plain HTTP; names are resolved from the host table. With
    require_auth every request gets 407."""
    class Handler(socketserver.BaseRequestHandler):
        def handle(self):
            c = self.request
            c.settimeout(30)
            head = b""
            try:
                while b"\r\n\r\n" not in head and len(head) < 65536:
                    chunk = c.recv(4096)
                    if not chunk:
                        return
                    head += chunk
            except OSError:
                return
            first, _, rest = head.partition(b"\r\n")
            parts = first.decode("latin-1").split()
            if len(parts) < 3:
                return
            method, target = parts[0], parts[1]
            log("proxy", method=method, target=target, auth=require_auth)
            if require_auth:
                c.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"simnet\"\r\n"
                          b"Content-Length: 0\r\nConnection: close\r\n\r\n")
                return
            if method == "CONNECT":
                host, _, port = target.rpartition(":")
                body = b""
            else:
                u = target.split("://", 1)[-1]
                hostport, _, path = u.partition("/")
                host, _, port = hostport.partition(":")
                port = port or "80"
                head = ("%s /%s %s" % (method, path, parts[2])).encode() + b"\r\n" + rest
            ip = HOSTS.get(host, host)
            try:
                up = socket.create_connection((ip, int(port)), timeout=10)
            except OSError:
                c.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
                return
            if method == "CONNECT":
                c.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                extra = head.partition(b"\r\n\r\n")[2]
                if extra:
                    up.sendall(extra)
            else:
                up.sendall(head)

            def pump(a, b):
                try:
                    while True:
                        data = a.recv(65536)
                        if not data:
                            break
                        b.sendall(data)
                except OSError:
                    pass
                for x in (a, b):
                    try:
                        x.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
            t = threading.Thread(target=pump, args=(up, c), daemon=True)
            t.start()
            pump(c, up)
            t.join(30)
            up.close()
    return Handler


class SilentHandler(socketserver.BaseRequestHandler):
    # Accepts and never says a word, until the client gives up.
    def handle(self):
        log("tcp-silent", addr=self.server.server_address[0], port=self.server.server_address[1])
        try:
            while self.request.recv(4096):
                pass
        except OSError:
            pass


class AcceptHandler(socketserver.BaseRequestHandler):
    def handle(self):
        log("tcp", addr=self.server.server_address[0], port=self.server.server_address[1])
        self.request.settimeout(2)
        try:
            self.request.recv(1)
        except OSError:
            pass


def dns_tcp_handler(table):
    """TCP 53 on the public resolvers: length-prefixed DNS, several
    questions per connection. A bare connect (the port check) is logged as
    plain TCP too."""
    class H(socketserver.BaseRequestHandler):
        def handle(self):
            ip = self.server.server_address[0]
            log("tcp", addr=ip, port=53)
            sock = self.request
            sock.settimeout(2)
            buf = b""
            try:
                while True:
                    while len(buf) < 2 or len(buf) < 2 + struct.unpack(">H", buf[:2])[0]:
                        data = sock.recv(4096)
                        if not data:
                            return
                        buf += data
                    n = struct.unpack(">H", buf[:2])[0]
                    query, buf = buf[2:2 + n], buf[2 + n:]
                    try:
                        out, name, qtype = dns_answer(query, table)
                    except Exception:
                        return
                    log("dns", server=ip, name=name, qtype=qtype, proto="tcp")
                    sock.sendall(struct.pack(">H", len(out)) + out)
            except OSError:
                pass
    return H


# ---------------------------------------------------------------- scenarios

class Net:
    """What the internet looks like in one scenario."""

    def __init__(self):
        self.route = healthy_route
        self.dns_system = {h: [ip] for h, ip in HOSTS.items()}
        self.dns_system["ipv6.google.com"] = [V6["ipv6.google.com"]]
        self.dns_system["www.cloudflare.com"].append(V6["www.cloudflare.com"])
        self.dns_public = dict(self.dns_system)  # what 1.1.1.1 and 8.8.8.8 answer
        self.dns_public_tcp = None  # what they answer over TCP 53 when that differs
        self.http_hosts = set(HOSTS)  # hosts with HTTPS on 443 and HTTP on 80
        # -url sites: host -> certificate on 443, and on 8443 for the one
        # whose 443 is intercepted (the origin, reached on another port).
        self.sites = {"www.loja-segura.example": "site-modern", "www.loja-antiga.example": "site-weak",
                      "www.loja-interceptada.example": "site-inspected"}
        self.site_alt = {"www.loja-interceptada.example": (8443, "site-origin")}
        self.ntp_offset = 0.0
        self.ntp_hosts = ["time.windows.com", "time.nist.gov", "pool.ntp.org"]
        self.stun = [("worldaz.tr.teams.microsoft.com", 3478), ("stun.l.google.com", 19302)]
        self.smtp = True
        self.imaps = True
        self.pop3s = True
        self.tcp = [("8.8.8.8", 53), ("1.1.1.1", 443), ("1.1.1.1", 53), ("fileserver.corp.example", 445)]
        self.dns_silent = False  # every resolver takes the question and never answers
        self.beyond_dead = False  # only the configured resolver exists; the rest is past a dead gateway
        self.proxy = None  # (address, port, require_auth): a forward proxy of the office
        self.main_cert = "server"  # the certificate every public host shows on 443


def scenario_captive(n):
    def route(host, method, path, body):
        if host == "connectivitycheck.gstatic.com":
            return r(302, "", "text/html", {"Location": "http://portal.hotel.example/login"})
        return healthy_route(host, method, path, body)
    n.route = route


def scenario_hijack(n):
    # The configured resolver lies about the DoH host; 1.1.1.1 tells the truth.
    n.dns_system["cloudflare-dns.com"] = ["127.66.0.1"]


def scenario_dnsintercept(n):
    # Something on the path answers UDP 53 for the DoH host itself, whichever
    # resolver is asked; TCP 53 reaches 1.1.1.1 untouched.
    n.dns_public_tcp = dict(n.dns_public)
    n.dns_system["cloudflare-dns.com"] = ["127.66.0.1"]
    n.dns_public = dict(n.dns_public)
    n.dns_public["cloudflare-dns.com"] = ["127.66.0.1"]


def scenario_m365(n):
    def route(host, method, path, body):
        p = path.split("?")[0]
        if (host, p) in (("outlook.office365.com", "/owa/healthcheck.htm"),
                         ("teams.microsoft.com", "/api/healthcheck/v1/healthCheck")):
            return r(503, "Service Unavailable")
        return healthy_route(host, method, path, body)
    n.route = route
    n.stun = []  # Teams media relay and Google STUN never answer


def scenario_corp(n):
    def route(host, method, path, body):
        if host == "internetdb.shodan.io":
            return jr({"ip": path.strip("/"), "ports": [22, 443, 3389], "vulns": ["CVE-2023-48795", "CVE-2024-6387"],
                       "hostnames": ["vpn.cliente.example"], "tags": ["self-signed"], "cpes": []})
        return healthy_route(host, method, path, body)
    n.route = route
    n.smtp = False
    n.imaps = False
    n.ntp_offset = 90.0


def scenario_update(n):
    # A newer release is out, and every external geolocation service fails:
    # the location must come from the downloaded database.
    def route(host, method, path, body):
        if host == "releases.orvelta.example" and path == "/tools/corvane/version.json":
            return jr({"latest": "4.1.0", "build_id": "b410", "notes": "Correções de rede",
                       "platforms": {"windows-amd64-cli": {"url": "https://releases.orvelta.example/corvane-4.1.0.exe"},
                                     "linux-amd64-cli": {"url": "https://releases.orvelta.example/corvane-4.1.0.tgz"}}})
        if host in ("ipwhois.app", "ipapi.co", "ip-api.com"):
            return r(500, "upstream down")
        return healthy_route(host, method, path, body)
    n.route = route


def scenario_dnsdead(n):
    # The configured resolver and the public ones take every question and
    # never answer; every address still works.
    n.dns_silent = True


def scenario_dropall(n):
    # Past the gateway every packet is dropped (simnet.sh routes the public
    # addresses into a black hole behind it); the configured resolver, on
    # this side of the gateway, still answers with the hosts' public
    # addresses, as a router's DNS cache does.
    n.beyond_dead = True
    n.dns_system = {h: ["198.18.%s" % ".".join(ip.split(".")[2:])] for h, ip in HOSTS.items()}


def scenario_webonly(n):
    # The office's side of a firewall that lets only the web out: its
    # resolver gives the hosts' own addresses, which lie behind the gateway.
    n.beyond_dead = True
    n.dns_system = {h: [ip] for h, ip in HOSTS.items()}


def scenario_proxyonly(n):
    # Runs inside the gateway's namespace: the whole internet, and the
    # office's proxy on the gateway's address, the only way out.
    n.proxy = ("192.168.50.1", 3128, False)


def scenario_proxyauth(n):
    n.proxy = ("192.168.50.1", 3128, True)


def scenario_inspect(n):
    # A firewall inspects TLS: every public host shows a certificate of the
    # firewall's own CA, which this machine does not trust.
    n.main_cert = "server-inspected"


SCENARIOS = {"healthy": None, "baseline": None, "inspect": scenario_inspect, "proxyonly": scenario_proxyonly, "proxyauth": scenario_proxyauth, "dnsdead": scenario_dnsdead, "dropall": scenario_dropall, "webonly": scenario_webonly, "captive": scenario_captive, "hijack": scenario_hijack, "m365": scenario_m365,
             "dnsintercept": scenario_dnsintercept,
             "corp": scenario_corp, "update": scenario_update, "weaksite": None, "delivery": None, "schedule": None}


def main():
    global ROUTE, HOSTILE, GZIP_BOMB
    n = Net()
    if SCENARIO.startswith("hostile-"):
        HOSTILE = SCENARIO[len("hostile-"):]
        if HOSTILE.endswith("-plain"):  # the same peers, the run without delivery options
            HOSTILE = HOSTILE[:-len("-plain")]
        if HOSTILE == "none":  # the benchmark's baseline: a healthy internet
            HOSTILE = ""
        if HOSTILE == "gzip":
            GZIP_BOMB = gzip_bomb()
    elif SCENARIOS.get(SCENARIO):
        SCENARIOS[SCENARIO](n)
    ROUTE = n.route
    loops = []
    if n.beyond_dead:
        for fn in [dns_server("127.0.0.53", n.dns_system)]:
            threading.Thread(target=fn, daemon=True).start()
        open(os.path.join(SCDIR, "ready"), "w").close()
        while True:
            time.sleep(3600)
    main_ctx = tls_context(cert(n.main_cert + ".pem"), cert(n.main_cert + ".key"))
    for host in sorted(n.http_hosts):
        ip = HOSTS[host]
        if host in n.sites:
            name = n.sites[host]
            ctx = tls_context(cert(name + ".pem"), cert(name + ".key"), old=(name == "site-weak"))
        else:
            ctx = main_ctx
        for srv in (TLSHTTPServer((ip, 443), ctx), HTTPServer((ip, 80), Handler)):
            loops.append(srv.serve_forever)
        if host in n.site_alt:
            port, name = n.site_alt[host]
            loops.append(TLSHTTPServer((ip, port), tls_context(cert(name + ".pem"), cert(name + ".key"))).serve_forever)
    if n.proxy:
        addr, port, auth = n.proxy
        loops.append(LineServer((addr, port), proxy_handler(auth)).serve_forever)
    table_pub = dict(n.dns_public)
    dns = silent_dns_server if n.dns_silent else dns_server
    loops.append(dns("127.0.0.53", n.dns_system))
    loops.append(dns("1.1.1.1", table_pub))
    loops.append(dns("8.8.8.8", table_pub))
    for h in n.ntp_hosts:
        loops.append(ntp_server(HOSTS[h], n.ntp_offset))
    for h, port in n.stun:
        loops.append(stun_server(HOSTS[h], port, PUBLIC_IP))
    mail_ctx = main_ctx
    if n.smtp:
        loops.append(LineServer((HOSTS["smtp.office365.com"], 587), mail_handler("smtp", mail_ctx, False)).serve_forever)
    if n.imaps:
        loops.append(LineServer((HOSTS["outlook.office365.com"], 993), mail_handler("imap", mail_ctx, True)).serve_forever)
    if n.pop3s:
        loops.append(LineServer((HOSTS["outlook.office365.com"], 995), mail_handler("pop3", mail_ctx, True)).serve_forever)
    table_tcp = n.dns_public_tcp if n.dns_public_tcp is not None else table_pub
    for h, port in n.tcp:
        handler = dns_tcp_handler(table_tcp) if h in ("1.1.1.1", "8.8.8.8") and port == 53 else AcceptHandler
        if n.dns_silent and port == 53:
            handler = SilentHandler
        loops.append(LineServer((HOSTS.get(h, h), port), handler).serve_forever)
    if os.path.exists("/proc/sys/net/ipv6"):
        for ip in V6.values():
            loops.append(LineServer6((ip, 443), AcceptHandler).serve_forever)
    for fn in loops:
        threading.Thread(target=fn, daemon=True).start()
    open(os.path.join(SCDIR, "ready"), "w").close()
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
