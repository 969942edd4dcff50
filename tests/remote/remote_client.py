#!/usr/bin/env python3
"""An HTTPS client of the station's remote view, for the tests: each command prints one
line of JSON with what it saw.

  remote_client.py get URL [--user U --password P] [--cafile F] [--method M] [--header 'N: V']...
  remote_client.py stream URL --parts N [...]
      reads N parts of an MJPEG stream and checks each is one whole JPEG
  remote_client.py crowd URL --clients N --seconds S [...]
      N-1 clients read the stream while one sends its request and reads nothing;
      prints how many whole pictures each reader got and whether the server dropped the
      one that read nothing
"""
import argparse
import base64
import http.client
import json
import socket
import ssl
import sys
import threading
import time
import urllib.parse


def connection(url, cafile, timeout=20):
    parts = urllib.parse.urlsplit(url)
    if parts.scheme == "https":
        context = ssl.create_default_context(cafile=cafile) if cafile else ssl._create_unverified_context()
        return http.client.HTTPSConnection(parts.hostname, parts.port, timeout=timeout, context=context)
    return http.client.HTTPConnection(parts.hostname, parts.port, timeout=timeout)


def request(args, url, method="GET"):
    parts = urllib.parse.urlsplit(url)
    path = parts.path or "/"
    if parts.query:
        path += "?" + parts.query
    conn = connection(url, args.cafile)
    # The path goes out exactly as given, escapes and dots included.
    conn.putrequest(method, path, skip_accept_encoding=True)
    if args.user is not None:
        token = base64.b64encode(f"{args.user}:{args.password}".encode()).decode()
        conn.putheader("Authorization", "Basic " + token)
    for header in args.header or []:
        name, value = header.split(":", 1)
        conn.putheader(name.strip(), value.strip())
    conn.endheaders()
    return conn, conn.getresponse()


def read_part(response):
    """One part of a multipart stream: its picture's bytes."""
    line = response.readline()
    while line in (b"\r\n", b"\n"):
        line = response.readline()
    if not line.startswith(b"--"):
        raise ValueError("no boundary: %r" % line[:80])
    length = None
    while True:
        line = response.readline()
        if line in (b"\r\n", b"\n", b""):
            break
        name, _, value = line.decode("latin-1").partition(":")
        if name.strip().lower() == "content-length":
            length = int(value.strip())
    if length is None:
        raise ValueError("part without length")
    return response.read(length)


def whole_jpeg(data):
    return len(data) > 4 and data[:2] == b"\xff\xd8" and data[-2:] == b"\xff\xd9"


def command_get(args):
    try:
        conn, response = request(args, args.url, args.method)
        body = response.read()
        print(json.dumps({"status": response.status, "contentType": response.getheader("Content-Type", ""),
                          "authenticate": response.getheader("WWW-Authenticate", ""),
                          "bytes": len(body), "wholeJpeg": whole_jpeg(body),
                          "text": body.decode("utf-8", "replace") if len(body) < 65536 and not whole_jpeg(body) else ""}))
    except (OSError, http.client.HTTPException) as error:
        print(json.dumps({"status": 0, "error": str(error)}))


def command_stream(args):
    conn, response = request(args, args.url)
    result = {"status": response.status, "contentType": response.getheader("Content-Type", ""), "parts": 0,
              "whole": 0}
    if response.status == 200:
        for _ in range(args.parts):
            picture = read_part(response)
            result["parts"] += 1
            result["whole"] += 1 if whole_jpeg(picture) else 0
    print(json.dumps(result))


def command_crowd(args):
    counts = [0] * (args.clients - 1)
    errors = []
    stop = time.monotonic() + args.seconds

    def reader(index):
        try:
            conn, response = request(args, args.url)
            if response.status != 200:
                errors.append(response.status)
                return
            while time.monotonic() < stop:
                if whole_jpeg(read_part(response)):
                    counts[index] += 1
            conn.close()
        except Exception as error:  # a refused client says so in the result
            errors.append(str(error))

    # The stalled client: a request sent, the answer never read.
    parts = urllib.parse.urlsplit(args.url)
    raw = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    raw.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    raw.connect(("127.0.0.1", parts.port))
    context = ssl._create_unverified_context()
    stalled = context.wrap_socket(raw, server_hostname=parts.hostname)
    token = base64.b64encode(f"{args.user}:{args.password}".encode()).decode()
    stalled.sendall(f"GET {parts.path} HTTP/1.1\r\nHost: x\r\nAuthorization: Basic {token}\r\n\r\n".encode())

    threads = [threading.Thread(target=reader, args=(i,)) for i in range(args.clients - 1)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    # The server has dropped the stalled client when, after what was on its way, its
    # connection ends instead of staying open.
    # Had it not been dropped, the stream would flow again now that it is read.
    stalled.settimeout(5)
    give_up = time.monotonic() + 5
    dropped = False
    try:
        while time.monotonic() < give_up:
            if not stalled.recv(65536):
                dropped = True
                break
    except (ssl.SSLError, ConnectionError):
        dropped = True
    except socket.timeout:
        dropped = False
    stalled.close()
    print(json.dumps({"counts": counts, "errors": errors, "stalledDropped": dropped}))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["get", "stream", "crowd"])
    parser.add_argument("url")
    parser.add_argument("--user")
    parser.add_argument("--password", default="")
    parser.add_argument("--cafile")
    parser.add_argument("--method", default="GET")
    parser.add_argument("--header", action="append")
    parser.add_argument("--parts", type=int, default=3)
    parser.add_argument("--clients", type=int, default=20)
    parser.add_argument("--seconds", type=float, default=3)
    args = parser.parse_args()
    {"get": command_get, "stream": command_stream, "crowd": command_crowd}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
