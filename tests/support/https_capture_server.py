#!/usr/bin/python3
"""A one-request HTTPS server for tests, on 127.0.0.1 only.

Usage: https_capture_server.py CERT KEY PORT_FILE STATUS

Binds port 0, writes the port to PORT_FILE (atomically), answers the first request with STATUS
and a reason phrase of its own ("Server Says So", so a client has to know the standard one), then
prints what it received as one JSON object and exits:
  {"received": true, "method": ..., "path": ..., "headers": [[name, value], ...],
   "body_hex": ...}
A connection whose TLS handshake fails, or no connection within 20 s, prints
{"received": false}.
"""
import http.server
import json
import os
import ssl
import sys

cert, key, port_file, status = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
captured = {"received": False}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def _answer(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        captured.update(
            received=True,
            method=self.command,
            path=self.path,
            headers=[[k, v] for k, v in self.headers.items()],
            body_hex=body.hex(),
        )
        reply = b'{"id":"test"}'
        self.send_response(status, "Server Says So")
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(reply)

    do_POST = _answer
    do_GET = _answer
    do_PUT = _answer

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
server.timeout = 20

tmp = port_file + ".tmp"
with open(tmp, "w") as f:
    f.write(str(server.server_address[1]))
os.replace(tmp, port_file)

server.handle_request()
server.server_close()
print(json.dumps(captured))
