#!/usr/bin/env python3
"""A webhook receiver on a free loopback port, for the webhook delivery tests.

Prints "PORT <n>" once it listens. For each request it prints, before answering:
"REQUEST <method> <path> <json: VALID or INVALID> <body as hex>", one "HEADER <name>: <value>"
line per header, and "END". The path chooses the answer: /status/<code> answers that status
with the body "answer <code>", a line end and 300 "x" (204: none); /silent answers nothing for 10 seconds; anything
else 200 with "ok". With --tls DIR it makes a self-signed certificate for 127.0.0.1 there
(cert.pem, key.pem) and speaks HTTPS. With --quiet it tells of no request (for benchmarks).
"""

import argparse
import http.server
import json
import os
import ssl
import subprocess
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body leave in separate writes; without this, Nagle's algorithm holds the body
    # until the client's delayed acknowledgement, 40 ms per answer.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        try:
            json.loads(body.decode("utf-8"))
            valid = "VALID"
        except ValueError:
            valid = "INVALID"
        lines = ["REQUEST %s %s %s %s" % (self.command, self.path, valid, body.hex())]
        lines += ["HEADER %s: %s" % (name, value) for name, value in self.headers.items()]
        lines.append("END")
        if not self.server.quiet:
            sys.stdout.write("\n".join(lines) + "\n")
            sys.stdout.flush()
        if self.path == "/silent":
            time.sleep(10)
            return
        status, reply = 200, b"ok"
        if self.path.startswith("/status/"):
            status = int(self.path[len("/status/"):])
            reply = b"" if status == 204 else b"answer %d\n" % status + b"x" * 300
        self.send_response(status)
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    do_POST = answer
    do_PUT = answer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls")
    parser.add_argument("--quiet", action="store_true")
    arguments = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.quiet = arguments.quiet
    server.daemon_threads = True
    if arguments.tls:
        cert = os.path.join(arguments.tls, "cert.pem")
        key = os.path.join(arguments.tls, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", cert],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
