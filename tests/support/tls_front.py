#!/usr/bin/env python3
"""The TLS side of the Windows edition's test servers, run outside Wine.

The Windows test build has no TLS library to serve with, so its test servers serve plain HTTP
and ask this front for a TLS listener in front of them:

    tls_front.py [--] command [arguments...]

makes a test authority and the server certificates it signs (the same kinds as the Linux test
build makes for itself), listens for control connections on a port of 127.0.0.1, runs the command
with that port in QUELVO_TLS_FRONT, and exits with the command's status once it ends (or when
its own parent goes away). Every control connection carries one request line:

    authority                 -> the test authority's certificate (PEM), then the end
    serve <kind> <plain port> -> "<tls port>\\n"; the listener forwards each TLS connection's
                                 plain bytes to 127.0.0.1:<plain port>, and closes when the
                                 control connection does
    pem <kind>                -> that kind's certificate (PEM), then the end
    proxy <user> <password>   -> "<port>\\n"; an HTTP proxy (tinyproxy) on that port of 127.0.0.1,
                                 which wants those Basic credentials and tunnels CONNECT to any
                                 port, for as long as the control connection stays open
    proxy-log <port>          -> what that proxy has logged so far, then the end
    proxy-installed           -> "yes\\n" or "no\\n"

kind is one of server, expired, self, other. Anything else is answered with "error ...\\n".
The proxy is here for the same reason as the TLS listeners: it is a Linux program, which a test
program under Wine cannot start.
"""

import datetime
import os
import select
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

# The hosts that the tests route to loopback; the same list as kTestHosts (test_certificates.cc).
TEST_HOSTS = ["v.douyin.com", "www.iesdouyin.com", "ixigua.com", "www.ixigua.com",
              "media.example", "localhost"]
KINDS = ("server", "expired", "self", "other")
# Every wait is bounded: a peer that says nothing for this long is dropped.
IDLE_SECONDS = 60
TINYPROXY = "/usr/bin/tinyproxy"
# The proxies' logs by port, for proxy-log; each stays until the front ends. And the proxies
# still running, stopped by the front's end if their test never closed them.
proxies_lock = threading.Lock()
proxy_logs = {}
running_proxies = set()


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE, timeout=30)


def make_certificates(folder):
    """Writes <kind>.pem and <kind>.key for every kind, and authority.pem, into folder."""
    def path(name):
        return os.path.join(folder, name)

    # RSA, not EC: Wine's certificate checks reject an ECDSA signature whose r or s is shorter
    # than the curve (about one signature in a hundred), and a test authority that happened to
    # sign that way failed every https test of its run.
    def key(name):
        openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                "-out", path(name + ".key"))

    key("authority")
    openssl("req", "-x509", "-key", path("authority.key"), "-out", path("authority.pem"),
            "-days", "30", "-subj", "/CN=quelvo test authority",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    alt = ",".join("DNS:" + host for host in TEST_HOSTS) + ",IP:127.0.0.1"

    def issue(name, names, start, end, signer):
        # start and end are days from now (negative: in the past); openssl ca takes the
        # dates as UTC times, so the expired certificate really ended yesterday.
        key(name)
        with open(path(name + ".ext"), "w") as ext:
            ext.write("subjectAltName=" + names + "\nbasicConstraints=CA:FALSE\n"
                      "extendedKeyUsage=serverAuth\n")
        openssl("req", "-new", "-key", path(name + ".key"), "-out", path(name + ".csr"),
                "-subj", "/CN=quelvo " + name + " server")
        now = datetime.datetime.now(datetime.timezone.utc)
        stamp = lambda days: (now + datetime.timedelta(days=days)).strftime("%Y%m%d%H%M%SZ")
        signer_cert, signer_key = ((path(name + ".csr"), path(name + ".key")) if signer is None
                                   else (path("authority.pem"), path("authority.key")))
        args = ["ca", "-batch", "-selfsign"] if signer is None else ["ca", "-batch"]
        # openssl ca wants a small database of its own.
        db = path(name + ".db")
        open(db, "w").close()
        with open(path(name + ".cnf"), "w") as cnf:
            cnf.write("[ca]\ndefault_ca=test\n[test]\ndatabase=%s\nnew_certs_dir=%s\n"
                      "serial=%s\ndefault_md=sha256\npolicy=anything\nunique_subject=no\n"
                      "[anything]\ncommonName=supplied\n" % (db, folder, path(name + ".serial")))
        with open(path(name + ".serial"), "w") as serial:
            serial.write("%02X\n" % (KINDS.index(name) + 2))
        openssl(*args, "-config", path(name + ".cnf"), "-in", path(name + ".csr"),
                "-cert", signer_cert, "-keyfile", signer_key, "-startdate", stamp(start),
                "-enddate", stamp(end), "-extfile", path(name + ".ext"),
                "-out", path(name + ".pem"), "-notext")

    issue("server", alt, -1, 30, "authority")
    issue("expired", alt, -10, -1, "authority")
    issue("self", alt, -1, 30, None)
    issue("other", "DNS:other.example", -1, 30, "authority")


def pump(tls_side, plain_side):
    """Copies bytes both ways until both sides have ended; each end is passed on to the other."""
    sockets = [tls_side, plain_side]
    tls_open, plain_open = True, True
    try:
        while tls_open or plain_open:
            waiting = [s for s, live in ((tls_side, tls_open), (plain_side, plain_open)) if live]
            if tls_open and tls_side.pending():
                ready = [tls_side]
            else:
                ready, _, _ = select.select(waiting, [], [], IDLE_SECONDS)
                if not ready:
                    return
            if tls_side in ready:
                try:
                    data = tls_side.recv(65536)
                except (ssl.SSLWantReadError, BlockingIOError):
                    continue
                if data:
                    plain_side.sendall(data)
                else:
                    tls_open = False
                    plain_side.shutdown(socket.SHUT_WR)
            if plain_side in ready:
                data = plain_side.recv(65536)
                if data:
                    tls_side.sendall(data)
                else:
                    # The server's end is the connection's end: TLS has no half close that
                    # every client honours, so close it whole.
                    return
    except (OSError, ssl.SSLError):
        return
    finally:
        for s in sockets:
            try:
                s.close()
            except OSError:
                pass


def forward(connection, context, plain_port):
    connection.settimeout(IDLE_SECONDS)
    try:
        tls = context.wrap_socket(connection, server_side=True)
    except (OSError, ssl.SSLError):
        # The client refused the certificate (what the certificate tests want) or went away.
        connection.close()
        return
    try:
        plain = socket.create_connection(("127.0.0.1", plain_port), timeout=IDLE_SECONDS)
    except OSError:
        tls.close()
        return
    pump(tls, plain)


def serve(control, folder, kind, plain_port):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, kind + ".pem"), os.path.join(folder, kind + ".key"))
    context.set_alpn_protocols(["http/1.1"])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    control.sendall(b"%d\n" % listener.getsockname()[1])
    try:
        while True:
            ready, _, _ = select.select([listener, control], [], [])
            if control in ready:
                # The test server stopped (its control connection ended): so does the listener.
                if not control.recv(1):
                    return
            if listener in ready:
                connection, _ = listener.accept()
                threading.Thread(target=forward, args=(connection, context, plain_port),
                                 daemon=True).start()
    finally:
        listener.close()


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def run_proxy(control, folder, user, password):
    """Runs tinyproxy as the Linux tests do (tinyproxy_linux.cc) until the control connection
    ends; answers with its port, or with an error line."""
    if not os.access(TINYPROXY, os.X_OK):
        control.sendall(b"error tinyproxy is not installed\n")
        return
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    own = tempfile.mkdtemp(prefix="proxy-", dir=folder)
    config = os.path.join(own, "tinyproxy.conf")
    log = os.path.join(own, "tinyproxy.log")
    with open(config, "w") as out:
        out.write("Port %d\nListen 127.0.0.1\nTimeout 10\nMaxClients 20\nAllow 127.0.0.1\n"
                  "BasicAuth %s %s\nDisableViaHeader Yes\nLogLevel Info\n" % (port, user, password))
    with proxies_lock:
        proxy_logs[port] = log
    with open(log, "ab") as output:
        proxy = subprocess.Popen([TINYPROXY, "-d", "-c", config], stdout=output,
                                 stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    with proxies_lock:
        running_proxies.add(proxy)
    try:
        deadline = time.monotonic() + 5
        while not accepts(port):
            if proxy.poll() is not None or time.monotonic() > deadline:
                control.sendall(b"error tinyproxy did not start\n")
                return
            time.sleep(0.01)
        control.sendall(b"%d\n" % port)
        # The test's proxy object holds the connection for as long as it lives.
        while control.recv(1):
            pass
    finally:
        stop_proxy(proxy)


def stop_proxy(proxy):
    with proxies_lock:
        running_proxies.discard(proxy)
    proxy.terminate()
    try:
        proxy.wait(timeout=2)
    except subprocess.TimeoutExpired:
        proxy.kill()
        proxy.wait()


def answer(control, folder):
    try:
        control.settimeout(IDLE_SECONDS)
        line = b""
        while not line.endswith(b"\n") and len(line) < 200:
            part = control.recv(1)
            if not part:
                return
            line += part
        words = line.decode("ascii", "replace").split()
        control.settimeout(None)
        if words == ["authority"]:
            with open(os.path.join(folder, "authority.pem"), "rb") as pem:
                control.sendall(pem.read())
        elif len(words) == 2 and words[0] == "pem" and words[1] in KINDS:
            with open(os.path.join(folder, words[1] + ".pem"), "rb") as pem:
                control.sendall(pem.read())
        elif len(words) == 3 and words[0] == "serve" and words[1] in KINDS and words[2].isdigit():
            serve(control, folder, words[1], int(words[2]))
        elif len(words) == 3 and words[0] == "proxy":
            run_proxy(control, folder, words[1], words[2])
        elif len(words) == 2 and words[0] == "proxy-log" and words[1].isdigit():
            with proxies_lock:
                log = proxy_logs.get(int(words[1]))
            if log is not None:
                with open(log, "rb") as text:
                    control.sendall(text.read())
        elif words == ["proxy-installed"]:
            control.sendall(b"yes\n" if os.access(TINYPROXY, os.X_OK) else b"no\n")
        else:
            control.sendall(b"error unknown request\n")
    except (OSError, ssl.SSLError) as error:
        print("tls_front: %s" % error, file=sys.stderr)
    finally:
        control.close()


def main(argv):
    command = argv[1:]
    if command and command[0] == "--":
        command = command[1:]
    if not command:
        print(__doc__, file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="quelvo-tls-front-") as folder:
        try:
            make_certificates(folder)
        except (OSError, subprocess.SubprocessError) as error:
            stderr = getattr(error, "stderr", b"") or b""
            print("tls_front: could not make the certificates: %s %s"
                  % (error, stderr.decode(errors="replace")), file=sys.stderr)
            return 1
        control = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        control.bind(("127.0.0.1", 0))
        control.listen(64)

        def accept_loop():
            while True:
                connection, _ = control.accept()
                threading.Thread(target=answer, args=(connection, folder), daemon=True).start()

        threading.Thread(target=accept_loop, daemon=True).start()
        environment = dict(os.environ, QUELVO_TLS_FRONT=str(control.getsockname()[1]))
        child = subprocess.Popen(command, env=environment)
        parent = os.getppid()

        def stop(signum, _frame):
            child.send_signal(signum)

        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(signum, stop)
        # The command's end is the front's end; so is the end of whoever started the front.
        while True:
            try:
                status = child.wait(timeout=1)
                break
            except subprocess.TimeoutExpired:
                if os.getppid() != parent:
                    child.terminate()
        control.close()
        with proxies_lock:
            left = list(running_proxies)
        for proxy in left:
            stop_proxy(proxy)
        return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
