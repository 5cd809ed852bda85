#!/usr/bin/env python3
"""Serves one file over plain HTTP on 127.0.0.1 with sendfile, fast enough that the client is
what a timing measures. Prints the port, then serves until killed.

    serve_file.py <file>
"""
import os
import socket
import sys
import threading


def answer(connection, path):
    with connection:
        request = b""
        while b"\r\n\r\n" not in request:
            data = connection.recv(65536)
            if not data:
                return
            request += data
        size = os.path.getsize(path)
        head = b"HEAD " if request.startswith(b"HEAD ") else b""
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                           b"Content-Length: %d\r\nConnection: close\r\n\r\n" % size)
        if head:
            return
        with open(path, "rb") as body:
            sent = 0
            while sent < size:
                count = os.sendfile(connection.fileno(), body.fileno(), sent, size - sent)
                if count == 0:
                    break
                sent += count


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=answer, args=(connection, sys.argv[1]), daemon=True).start()


if __name__ == "__main__":
    main()
