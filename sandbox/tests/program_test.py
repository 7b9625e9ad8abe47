"""The tavrik-sandbox program as a harness starts it: its version, a second
instance on a busy port, an accounts file that is not a regular file, the
request log of a forged path and of many requests at once, the I/O thread
count, https on a kept-alive connection, and the admin token from a file or
the environment.

Usage: program_test.py SANDBOX_PROGRAM VERSION USERNAME PASSWORD
"""
import concurrent.futures
import http.client
import os
import re
import ssl
import subprocess
import sys
import tempfile
import threading
import urllib.request


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def run(program, *arguments):
    return subprocess.run([program, *arguments], capture_output=True, text=True, timeout=20)


def https_keeps_the_connection(program, username, password, directory):
    key, cert = os.path.join(directory, "key.pem"), os.path.join(directory, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
                    "-keyout", key, "-out", cert, "-days", "2"], check=True, capture_output=True, timeout=60)
    sandbox = subprocess.Popen([program, "--port", "0", "--quiet", "--cert", cert, "--key", key],
                               stdout=subprocess.PIPE, text=True)
    try:
        match = re.match(r"listening on https://127\.0\.0\.1:(\d+)\n", sandbox.stdout.readline())
        check(match, "no https address")
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        connection = http.client.HTTPSConnection("127.0.0.1", int(match.group(1)), context=context, timeout=20)
        body = ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>'
                '<GetCredit xmlns="http://tempuri.org/"><security><Username>%s</Username><Password>%s</Password>'
                '</security></GetCredit></s:Body></s:Envelope>' % (username, password))
        sockets = set()
        for _ in range(3):
            connection.request("POST", "/TavrikWebservice.svc", body, {"Content-Type": "text/xml; charset=utf-8"})
            response = connection.getresponse()
            answer = response.read().decode()
            check(response.status == 200 and "<GetCreditResult>" in answer, answer)
            sockets.add(id(connection.sock))
        check(len(sockets) == 1, "the https connection was not kept alive")
        connection.close()
    finally:
        sandbox.terminate()
        sandbox.wait(timeout=20)


def admin_token_stays_off_the_command_line(program, directory):
    """The token from --admin-token-file or TAVRIK_SANDBOX_ADMIN_TOKEN opens
    the admin API, and the start-up lines do not print it."""
    token = "file-token_0123456789"
    path = os.path.join(directory, "admin-token")
    with open(path, "w") as f:
        f.write(token + "\n")
    environment = dict(os.environ, TAVRIK_SANDBOX_ADMIN_TOKEN="environment-token_0123")
    for arguments, expected in ((["--admin-token-file", path], token), ([], "environment-token_0123")):
        sandbox = subprocess.Popen([program, "--port", "0", "--quiet", *arguments], stdout=subprocess.PIPE,
                                   text=True, env=environment)
        try:
            base = re.fullmatch(r"listening on (\S+)\n", sandbox.stdout.readline()).group(1)
            page = sandbox.stdout.readline()
            check(page == "operator page %s/_sandbox/\n" % base, page)
            opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
            request = urllib.request.Request(base + "/_sandbox/api/accounts",
                                             headers={"Authorization": "Bearer " + expected})
            with opener.open(request, timeout=10) as reply:
                check(reply.status == 200, reply.status)
        finally:
            sandbox.terminate()
            sandbox.wait(timeout=20)
    # A file without a token stops the start; the message names the rule.
    with open(path, "w") as f:
        f.write("short\n")
    refused = run(program, "--port", "0", "--admin-token-file", path)
    check(refused.returncode == 1 and "16 to 256" in refused.stderr and "short" not in refused.stderr, refused)


def start(program, *arguments, environment=None):
    """The program's two start-up lines and standard error's first line."""
    process = subprocess.Popen([program, "--port", "0", "--quiet", *arguments], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, env=environment)
    listening = process.stdout.readline()
    page = process.stdout.readline()
    return process, listening, page


def stop(process):
    process.terminate()
    _, errors = process.communicate(timeout=20)
    return errors


def api_status(base, path, token, context=None):
    request = urllib.request.Request(base + path, headers={"Authorization": "Bearer " + token})
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}), urllib.request.HTTPSHandler(context=context))
    try:
        return opener.open(request, timeout=10).status
    except urllib.error.HTTPError as error:
        return error.code


def beyond_this_machine(program, directory):
    """On every interface: a warning, and the admin API only over https with a
    token kept out of the command line, or with --insecure-admin."""
    process, listening, page = start(program, "--host", "0.0.0.0")
    base = "http://127.0.0.1:" + re.search(r":(\d+)\n", listening).group(1)
    status = api_status(base, "/_sandbox/api/accounts", "any-token-0123456789")
    errors = stop(process)
    check(status == 404, "the admin API answered %d beyond this machine" % status)
    check("warning: listening on 0.0.0.0" in errors and "--insecure-admin" in errors, errors)
    check(page == "operator page off\n", page)

    token = "kept-in-a-file-0123456789"
    token_file = os.path.join(directory, "token")
    with open(token_file, "w") as out:
        out.write(token + "\n")
    key, cert = os.path.join(directory, "key.pem"), os.path.join(directory, "cert.pem")
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    process, listening, page = start(program, "--host", "0.0.0.0", "--cert", cert, "--key", key,
                                     "--admin-token-file", token_file)
    try:
        port = re.search(r":(\d+)\n", listening).group(1)
        check(re.fullmatch(r"operator page https://0\.0\.0\.0:\d+/_sandbox/\n", page), page)
        base = "https://127.0.0.1:" + port
        check(api_status(base, "/_sandbox/api/accounts", token, context) == 200, "the token from the file")
        check(api_status(base, "/_sandbox/api/accounts", "wrong-token-0123456789", context) == 401, "a wrong token")
    finally:
        stop(process)

    environment = dict(os.environ, TAVRIK_SANDBOX_ADMIN_TOKEN=token)
    process, listening, page = start(program, "--host", "0.0.0.0", "--insecure-admin", environment=environment)
    try:
        check("#token=" not in page, page)
        base = "http://127.0.0.1:" + re.search(r":(\d+)\n", listening).group(1)
        check(api_status(base, "/_sandbox/api/accounts", token) == 200, "the token from the environment")
    finally:
        stop(process)


def thread_count(pid):
    with open("/proc/%d/status" % pid) as status:
        return next(int(line.split()[1]) for line in status if line.startswith("Threads:"))


def served_at_once(program, io_threads, paths):
    """The thread count of a sandbox on io_threads I/O threads once 32
    clients at once have asked for paths (each a 404), and its request log."""
    process = subprocess.Popen([program, "--port", "0", "--io-threads", str(io_threads)], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    # The log is read while it is written: a full pipe would stall the
    # thread writing to it.
    log = []
    reader = threading.Thread(target=lambda: log.append(process.stderr.read()))
    reader.start()
    try:
        base = re.match(r"listening on (http://\S+)\n", process.stdout.readline()).group(1)
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))

        def fetch(path):
            try:
                opener.open(base + path, timeout=20)
            except urllib.error.HTTPError as error:
                check(error.code == 404, error)

        with concurrent.futures.ThreadPoolExecutor(32) as pool:
            list(pool.map(fetch, paths))
        # Every I/O thread runs once a request is answered.
        threads = thread_count(process.pid)
    finally:
        process.terminate()
        process.wait(timeout=20)
        reader.join()
    return threads, log[0]


def io_threads_log_whole_lines(program):
    """--io-threads sets how many threads serve the connections, and the
    request log they all write at once keeps each request on a line of its
    own: each path is long enough that two lines written over each other
    would show."""
    paths = ["/%s-%03d" % ("x" * 300, call) for call in range(320)]
    one, _ = served_at_once(program, 1, paths)
    four, log = served_at_once(program, 4, paths)
    check(four - one == 3, (one, four))
    line = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) GET (/x{300}-\d{3}) - 404")
    logged = [line.fullmatch(text) for text in log.splitlines()]
    check(all(logged), [text for text, match in zip(log.splitlines(), logged) if not match][:3])
    check(sorted(match.group(2) for match in logged) == paths, "request log lines missing or repeated")


def main(program, version, username, password):
    shown = run(program, "--version")
    check(shown.returncode == 0 and shown.stdout == "tavrik-sandbox %s\n" % version, shown)

    first = subprocess.Popen([program, "--port", "0"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        line = first.stdout.readline()
        match = re.fullmatch(r"listening on (http://127\.0\.0\.1:(\d+))\n", line)
        check(match, "unexpected first line: %r" % line)
        port = match.group(2)

        # A twin on the busy port fails at once instead of sharing it.
        twin = run(program, "--port", port, "--quiet")
        check(twin.returncode == 1, twin)
        check("cannot listen on 127.0.0.1:%s: address already in use" % port in twin.stderr, twin.stderr)

        # A path with a line break stays on one log line.
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        try:
            opener.open(match.group(1) + "/x%0A2024-01-01T00:00:00Z%20GET%20/forged%20200", timeout=10)
        except urllib.error.HTTPError as error:
            check(error.code == 404, error)
    finally:
        first.terminate()
        _, log = first.communicate(timeout=20)
    check(first.returncode == 0, first.returncode)
    lines = log.splitlines()
    check(len(lines) == 1, lines)
    check(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) GET "
                       r"/x\\x0a2024-01-01T00:00:00Z\\x20GET\\x20/forged\\x20200 - 404", lines[0]), lines)

    # Not a regular file: refused at once, a FIFO included (reading one would
    # wait for a writer that never comes).
    with tempfile.TemporaryDirectory() as directory:
        fifo = os.path.join(directory, "accounts")
        os.mkfifo(fifo)
        for path, reason in ((directory, "is a directory"), ("/dev/zero", "is a device"), (fifo, "is a FIFO")):
            refused = run(program, "--port", "0", "--accounts", path)
            check(refused.returncode == 1 and reason in refused.stderr, refused)
        https_keeps_the_connection(program, username, password, directory)
        admin_token_stays_off_the_command_line(program, directory)
        beyond_this_machine(program, directory)
    io_threads_log_whole_lines(program)


if __name__ == "__main__":
    main(*sys.argv[1:])
    print("tavrik-sandbox program checks passed")
