"""A tavrik-sandbox program started for a test, and plain SOAP calls to it
over http.client (one keep-alive connection per caller)."""
import http.client
import os
import re
import signal
import subprocess
import urllib.parse
from xml.sax.saxutils import escape

SERVICE_NS = "http://tempuri.org/"


def write_accounts(directory, username, password, credit):
    """An accounts file of one account with sender number 10001370."""
    path = os.path.join(directory, "accounts")
    with open(path, "w") as out:
        out.write("[account]\nusername = %s\npassword = %s\ncredit = %d\nsender_numbers = 10001370\n"
                  % (username, password, credit))
    return path


class Sandbox:
    """Starts the program with the arguments and reads its two start-up lines."""

    def __init__(self, program, *arguments):
        self.process = subprocess.Popen([program, "--port", "0", "--quiet", *arguments],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        match = re.fullmatch(r"listening on (http://127\.0\.0\.1:(\d+))\n", line)
        if not match:
            self.process.kill()
            raise AssertionError("unexpected first line %r, standard error %r"
                                 % (line, self.process.stderr.read()))
        self.base = match.group(1)
        self.port = int(match.group(2))
        page = self.process.stdout.readline()
        match = re.fullmatch(r"operator page (\S+)\n", page)
        if not match:
            self.process.kill()
            raise AssertionError("unexpected second line %r" % page)
        self.page = match.group(1)

    def kill(self):
        """Ends the program at once, as a crash would."""
        self.process.send_signal(signal.SIGKILL)
        self.process.wait(timeout=30)
        self.process.stdout.close()
        self.process.stderr.close()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=30)
        self.process.stdout.close()
        self.process.stderr.close()


class SoapCaller:
    def __init__(self, port, username, password):
        self.connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        self.security = ("<security><Username>%s</Username><Password>%s</Password></security>"
                         % (escape(username), escape(password)))

    def call(self, operation, children=""):
        body = ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/">'
                '<s:Body><%s xmlns="%s">%s%s</%s></s:Body></s:Envelope>'
                % (operation, SERVICE_NS, self.security, children, operation)).encode("utf-8")
        self.connection.request("POST", "/TavrikWebservice.svc", body, {
            "Content-Type": "text/xml; charset=utf-8",
            "SOAPAction": '"%sITavrikWebservice/%s"' % (SERVICE_NS, operation)})
        response = self.connection.getresponse()
        return response.status, response.read().decode("utf-8")

    def close(self):
        self.connection.close()


def group_sms(sender, numbers, text):
    return ("<model><SenderNumber>%s</SenderNumber><Numbers>%s</Numbers><Message>%s</Message></model>"
            % (sender, "".join("<string>%s</string>" % n for n in numbers), escape(text)))


def delivery_states(caller, ids):
    status, body = caller.call("GetSmsDelivery", "<tavIds>%s</tavIds>" % "".join("<long>%d</long>" % i for i in ids))
    if status != 200:
        raise AssertionError("GetSmsDelivery: %d %s" % (status, body))
    return re.findall(r"<SmsStatus>(\w+)</SmsStatus>", body)


def credit(caller):
    status, body = caller.call("GetCredit")
    match = re.search(r"<GetCreditResult>(\d+)</GetCreditResult>", body)
    if status != 200 or not match:
        raise AssertionError("GetCredit: %d %s" % (status, body))
    return int(match.group(1))


def token_of(page_address):
    return urllib.parse.parse_qs(urllib.parse.urlsplit(page_address).fragment)["token"][0]
