"""An independent SOAP toolkit (zeep) loads the sandbox's description and
calls every operation against a freshly started tavrik-sandbox.

Usage: zeep_interop_test.py SANDBOX_PROGRAM USERNAME PASSWORD
"""
import datetime
import re
import signal
import subprocess
import sys

import requests
import zeep
import zeep.exceptions
import zeep.transports


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def main(program, username, password):
    sandbox = subprocess.Popen([program, "--port", "0", "--quiet"], stdout=subprocess.PIPE, text=True)
    try:
        line = sandbox.stdout.readline()
        match = re.fullmatch(r"listening on (http://127\.0\.0\.1:(\d+))\n", line)
        check(match, "unexpected first line: %r" % line)
        base = match.group(1)

        session = requests.Session()
        session.trust_env = False  # loopback only, never through a proxy
        transport = zeep.transports.Transport(session=session, timeout=30, operation_timeout=30)
        client = zeep.Client(base + "/TavrikWebservice.svc?wsdl", transport=transport)
        service = client.service
        security = {"Username": username, "Password": password}

        # The description's address is the one the sandbox was reached at.
        port = client.wsdl.services["TavrikWebservice"].ports["BasicHttpBinding_ITavrikWebservice"]
        check(port.binding_options["address"] == base + "/TavrikWebservice.svc", port.binding_options)

        credit = service.GetCredit(security=security)
        check(isinstance(credit, int) and credit > 0, "GetCredit: %r" % credit)
        check(isinstance(service.GetDiscountCredit(security=security), int), "GetDiscountCredit")

        senders = service.GetSenderNumbers(security=security)
        check(len(senders) >= 1, "GetSenderNumbers: %r" % senders)

        expiry = service.GetPanelExpireDate(security=security)
        check(isinstance(expiry, datetime.datetime) and expiry.tzinfo is not None, "GetPanelExpireDate: %r" % expiry)

        now_text = service.GetServertime(security=security)
        server_now = datetime.datetime.fromisoformat(now_text.replace("Z", "+00:00"))
        check(abs((server_now - datetime.datetime.now(datetime.timezone.utc)).total_seconds()) < 300,
              "GetServertime: %r" % now_text)

        send_on = datetime.datetime.now(datetime.timezone(datetime.timedelta(hours=3, minutes=30)))
        group = service.GroupSms(security=security, model={
            "SenderNumber": senders[0],
            "Numbers": {"string": ["09121234567", "+989351234567"]},
            "SendOn": send_on,
            "SendType": "Normal",
            "Message": "تست پیام کوتاه",
        })
        check(group.Status == "Successful" and len(group.TavIds.long) == 2, "GroupSms: %r" % group)
        check(service.GetCredit(security=security) == credit - 2, "GroupSms charge")

        ptp = service.PtpSms(security=security, model={
            "SenderNumber": senders[0],
            "Numbers": {"string": ["09121234567", "09121234568"]},
            "SendOn": send_on,
            "SendType": "Flash",
            "YourMessageId": {"long": [3, 2]},
            "Message": {"string": ["PTP TEST for Num1", "PTP TEST for Num2"]},
        })
        check(ptp.Status == "Successful" and len(ptp.TavIds.long) == 2, "PtpSms: %r" % ptp)

        refused = service.GroupSms(security=security, model={
            "SenderNumber": "0000", "Numbers": {"string": ["09121234567"]}, "SendOn": send_on,
            "SendType": "Normal", "Message": "x"})
        check(refused.Status == "PrivateNumberIsIncorrect" and not refused.TavIds, "refusal: %r" % refused)

        ids = group.TavIds.long + [1]
        states = service.GetSmsDelivery(security=security, tavIds={"long": ids})
        check(len(states) == 3 and all(s in ("InQueue", "Sent") for s in states[:2]) and states[2] == "NotFound",
              "GetSmsDelivery: %r" % states)

        by_client = service.GetSmsDeliveryWithClientId(security=security, yourId=3)
        check(by_client.TavrikId == ptp.TavIds.long[0] and by_client.SmsStatus in ("InQueue", "Sent"),
              "GetSmsDeliveryWithClientId: %r" % by_client)

        inbox = service.GetReceiveSms(security=security, startDate=None, endDate=None)
        texts = [m.Message for m in inbox]
        check(len(inbox) >= 3 and any(re.search("[\u0600-\u06FF]", t or "") for t in texts),
              "GetReceiveSms: %r" % texts)
        check(all(isinstance(m.ReceiveDate, datetime.datetime) and isinstance(m.SenderNumber, int) for m in inbox),
              "GetReceiveSms members")
        check(service.ResetReceiveSmsVisitedStatus(security=security, startDate=None, endDate=None) is True,
              "ResetReceiveSmsVisitedStatus")
        check(len(service.GetReceiveSms(security=security, startDate=None, endDate=None)) == len(inbox),
              "inbox after reset")

        try:
            service.GetCredit(security={"Username": username, "Password": password + "x"})
            raise AssertionError("a wrong password was accepted")
        except zeep.exceptions.Fault as fault:
            check("incorrect" in fault.message and password not in fault.message, "fault: %r" % fault.message)
    finally:
        sandbox.send_signal(signal.SIGTERM)
        code = sandbox.wait(timeout=20)
    check(code == 0, "tavrik-sandbox exited with %r" % code)
    print("zeep called all eleven operations")


if __name__ == "__main__":
    main(*sys.argv[1:4])
