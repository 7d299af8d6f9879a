#!/usr/bin/env python3
"""A loopback HTTP(S) server for the download tests (standard library only).

Binds 127.0.0.1 on a free port, prints the port as the first line of standard
output, then serves until it is killed, until its standard input reaches its
end (--stdin-watch) or until --lifetime seconds have passed.

Routes (bodies made up by the server are pattern(n): byte i is i % 251):
  /files/NAME               the file NAME of --root, with its length
  /status/CODE              that status, with a short body
  /redirect/N?to=PATH       N hops of 302, each with a body and a cookie, then PATH
  /loop                     302 to itself, for ever
  /to?url=URL               302 to URL
  /broken/DECLARED/SENT     declares DECLARED bytes, sends SENT of them, closes
  /chunked/N                N bytes in chunked encoding
  /unsized/N                N bytes without a length, ended by closing
  /drip/CHUNKS/SIZE/MS      CHUNKS pieces of SIZE bytes, MS ms apart, with a length
  /echo-agent               the request's User-Agent as the body

Every request is appended to --log as "target<TAB>user-agent<TAB>cookie",
"-" standing for a missing header. A request in absolute form (sent through a
proxy) is served by its path.
"""

import argparse
import http.server
import os
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

MAX_BYTES = 64 * 1024 * 1024
MAX_DRIP_SECONDS = 10.0


def pattern(n):
    block = bytes(i % 251 for i in range(251))
    whole, rest = divmod(n, 251)
    return block * whole + block[:rest]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True  # headers and body go out in separate writes
    server_version = "TestServer/1.0"

    def log_message(self, format, *args):  # quiet: stderr belongs to the test
        pass

    def record(self):
        agent = self.headers.get("User-Agent", "-")
        cookie = self.headers.get("Cookie", "-")
        with self.server.log_lock:
            with open(self.server.log_path, "a", encoding="utf-8") as log:
                log.write(f"{self.path}\t{agent}\t{cookie}\n")

    def send_body(self, status, body, extra_headers=()):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra_headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location, hop="x"):
        self.send_body(302, b"redirect body\n",
                       [("Location", location), ("Set-Cookie", f"hop={hop}; Path=/")])

    def closing_headers(self, status, headers):
        self.close_connection = True
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Connection", "close")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()

    def do_GET(self):
        self.record()
        target = urllib.parse.urlsplit(self.path)
        parts = [p for p in target.path.split("/") if p]
        query = urllib.parse.parse_qs(target.query)
        route = parts[0] if parts else ""
        args = parts[1:]
        try:
            handler = ROUTES.get(route)
            if handler is None:
                self.send_body(404, b"no such route\n")
            else:
                handler(self, args, query)
        except (ValueError, IndexError, OSError) as error:
            if not self.wfile.closed:
                try:
                    self.send_body(400, f"bad request: {error}\n".encode())
                except OSError:
                    pass

    def route_files(self, args, query):
        name = "/".join(args)
        root = os.path.realpath(self.server.root)
        path = os.path.realpath(os.path.join(root, name))
        if not path.startswith(root + os.sep) or not os.path.isfile(path):
            self.send_body(404, b"no such file\n")
            return
        with open(path, "rb") as f:
            self.send_body(200, f.read())

    def route_status(self, args, query):
        code = int(args[0])
        self.send_body(code, f"status body {code}\n".encode())

    def route_redirect(self, args, query):
        hops = int(args[0])
        to = query.get("to", ["/echo-agent"])[0]
        if hops > 1:
            location = f"/redirect/{hops - 1}?" + urllib.parse.urlencode({"to": to})
        else:
            location = to
        self.redirect(location, hop=str(hops))

    def route_loop(self, args, query):
        self.redirect("/loop")

    def route_to(self, args, query):
        self.redirect(query["url"][0])

    def route_broken(self, args, query):
        declared, sent = int(args[0]), int(args[1])
        if not 0 <= sent < declared <= MAX_BYTES:
            raise ValueError("need 0 <= SENT < DECLARED")
        self.closing_headers(200, [("Content-Length", str(declared))])
        self.wfile.write(pattern(sent))
        self.wfile.flush()

    def route_chunked(self, args, query):
        body = pattern(min(int(args[0]), MAX_BYTES))
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        step = 10000
        for start in range(0, len(body), step):
            piece = body[start:start + step]
            self.wfile.write(f"{len(piece):x}\r\n".encode() + piece + b"\r\n")
        self.wfile.write(b"0\r\n\r\n")

    def route_unsized(self, args, query):
        self.closing_headers(200, [])
        self.wfile.write(pattern(min(int(args[0]), MAX_BYTES)))
        self.wfile.flush()

    def route_drip(self, args, query):
        chunks, size, ms = int(args[0]), int(args[1]), int(args[2])
        if chunks * size > MAX_BYTES or chunks * ms / 1000.0 > MAX_DRIP_SECONDS:
            raise ValueError("drip too large")
        body = pattern(chunks * size)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        for i in range(chunks):
            if i > 0:
                time.sleep(ms / 1000.0)
            self.wfile.write(body[i * size:(i + 1) * size])
            self.wfile.flush()

    def route_echo_agent(self, args, query):
        self.send_body(200, self.headers.get("User-Agent", "-").encode())


ROUTES = {
    "files": Handler.route_files,
    "status": Handler.route_status,
    "redirect": Handler.route_redirect,
    "loop": Handler.route_loop,
    "to": Handler.route_to,
    "broken": Handler.route_broken,
    "chunked": Handler.route_chunked,
    "unsized": Handler.route_unsized,
    "drip": Handler.route_drip,
    "echo-agent": Handler.route_echo_agent,
}


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, options):
        super().__init__(("127.0.0.1", 0), Handler)
        self.root = options.root
        self.log_path = options.log
        self.log_lock = threading.Lock()
        self.tls = None
        if options.tls:
            self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.tls.load_cert_chain(options.tls[0], options.tls[1])

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread: a client that
        # refuses the certificate must not stall the accepting loop.
        if self.tls is None:
            super().finish_request(request, client_address)
            return
        try:
            secure = self.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            super().finish_request(secure, client_address)
        finally:
            secure.close()

    def handle_error(self, request, client_address):
        pass  # a client hanging up mid-body is part of the tests


def exit_after(seconds):
    time.sleep(seconds)
    os._exit(0)


def exit_on_stdin_end():
    while sys.stdin.buffer.read(4096):
        pass
    os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True, help="folder served under /files/")
    parser.add_argument("--log", required=True, help="file that records every request")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"), help="serve HTTPS")
    parser.add_argument("--lifetime", type=float, default=300.0, help="seconds before exiting")
    parser.add_argument("--stdin-watch", action="store_true", help="exit when stdin ends")
    options = parser.parse_args()

    server = Server(options)
    threading.Thread(target=exit_after, args=(options.lifetime,), daemon=True).start()
    if options.stdin_watch:
        threading.Thread(target=exit_on_stdin_end, daemon=True).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
