#!/usr/bin/env python3
"""Answers GET requests with stored bodies, so that a client can be timed
without the cost of the service that would build its answer.

    static_server.py [--rate=BYTES_PER_SECOND] PORT_FILE PATH=FILE...

Listens on a free port of 127.0.0.1 and writes the port to PORT_FILE. A GET
of PATH answers 200 with the bytes of FILE as JSON; any other path, 404.
With a rate, bodies are sent a mebibyte at a time no faster than that, as
over a slower link than the loopback."""

import http.server
import sys
import time

CHUNK = 1 << 20


def main():
    args = sys.argv[1:]
    rate = None
    if args and args[0].startswith("--rate="):
        rate = float(args.pop(0).split("=", 1)[1])
    port_file, routes = args[0], dict(arg.split("=", 1) for arg in args[1:])
    bodies = {path: open(name, "rb").read() for path, name in routes.items()}

    def send(wfile, body):
        if rate is None:
            wfile.write(body)
            return
        start = time.monotonic()
        for at in range(0, len(body), CHUNK):
            wfile.write(body[at:at + CHUNK])
            late = start + (at + CHUNK) / rate - time.monotonic()
            if late > 0:
                time.sleep(late)

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            body = bodies.get(self.path)
            self.send_response(200 if body is not None else 404)
            body = body if body is not None else b"{}"
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            send(self.wfile, body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    with open(port_file, "w") as out:
        out.write(str(server.server_address[1]))
    server.serve_forever()


if __name__ == "__main__":
    main()
