"""kill -9 in the middle of many concurrent sends, then a restart on the same
state file: every acknowledged send is there, each charged exactly once, and
no credit is lost. Twice over, so that a resumed file also survives a crash;
the second time with 64 senders, so that the kill lands while a group of
sends shares one commit: those in flight are each kept whole or not at all.

Usage: crash_recovery_test.py SANDBOX_PROGRAM
"""
import os
import re
import sys
import tempfile
import threading
import time

from sandbox_process import Sandbox, SoapCaller, credit, delivery_states, group_sms

FIRST_ID = 142337255
START_CREDIT = 1000000
# Senders of each round.
ROUNDS = [16, 64]
# Each send: two recipients, one part each.
NUMBERS = ["09121234567", "09351234567"]


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def burst(port, acknowledged, cut, lock, dying):
    caller = SoapCaller(port, "load", "load-pass")
    try:
        while True:
            status, body = caller.call("GroupSms", group_sms("10001370", NUMBERS, "crash test"))
            check(status == 200 and "<Status>Successful</Status>" in body, "send: %d %s" % (status, body))
            ids = [int(i) for i in re.findall(r"<long>(\d+)</long>", body)]
            check(len(ids) == 2, body)
            with lock:
                acknowledged.extend(ids)
    except (ConnectionError, OSError, AssertionError) as error:
        # The kill cuts connections mid-request; only answers read whole count.
        if not dying.is_set():
            raise error
        with lock:
            cut.append(1)
    finally:
        caller.close()


def main(program):
    with tempfile.TemporaryDirectory() as directory:
        state = os.path.join(directory, "state.db")
        accounts = os.path.join(directory, "accounts")
        with open(accounts, "w") as f:
            f.write("[account]\nusername = load\npassword = load-pass\ncredit = %d\n"
                    "sender_numbers = 10001370\n" % START_CREDIT)
        acknowledged = []
        # Sends whose answer the kill cut off: each may be kept or not.
        cut = []
        for round_number, senders in enumerate(ROUNDS):
            sandbox = Sandbox(program, "--state", state, "--accounts", accounts)
            lock, dying = threading.Lock(), threading.Event()
            threads = [threading.Thread(target=burst, args=(sandbox.port, acknowledged, cut, lock, dying))
                       for _ in range(senders)]
            before = len(acknowledged)
            for thread in threads:
                thread.start()
            deadline = time.monotonic() + 60
            while len(acknowledged) - before < 1000 and time.monotonic() < deadline:
                time.sleep(0.01)
            # The kill lands while every sender is in the middle of its loop;
            # each ends at its first failed exchange.
            dying.set()
            sandbox.kill()
            for thread in threads:
                thread.join()
            check(len(acknowledged) - before >= 1000, "too few sends acknowledged in round %d" % round_number)

        sandbox = Sandbox(program, "--state", state, "--accounts", accounts)
        caller = SoapCaller(sandbox.port, "load", "load-pass")
        try:
            check(len(set(acknowledged)) == len(acknowledged), "an identifier was handed out twice")
            # Every identifier up to well past the last acknowledged one: a send
            # committed but not yet answered when the kill came is there too.
            asked = list(range(FIRST_ID, max(acknowledged) + 2 * max(ROUNDS) * 2 + 1))
            known = set()
            for start in range(0, len(asked), 500):
                chunk = asked[start:start + 500]
                states = delivery_states(caller, chunk)
                check(len(states) == len(chunk), "GetSmsDelivery answered %d states" % len(states))
                known.update(i for i, s in zip(chunk, states) if s != "NotFound")
            missing = set(acknowledged) - known
            check(not missing, "acknowledged sends lost: %s" % sorted(missing)[:10])
            # Each send is its two messages, committed together with its charge.
            check(len(known) % 2 == 0, "a send was kept in part: %d messages" % len(known))
            # Beyond the acknowledged sends, only those cut off in flight.
            check(cut, "the kill met no send in flight")
            unanswered = len(known) - len(acknowledged)
            check(0 <= unanswered <= 2 * len(cut),
                  "%d messages kept unanswered, %d sends in flight" % (unanswered, len(cut)))
            check(credit(caller) == START_CREDIT - len(known),
                  "credit %d after %d kept messages" % (credit(caller), len(known)))
            # The identifiers go on after the kept ones.
            status, body = caller.call("GroupSms", group_sms("10001370", NUMBERS, "after"))
            ids = [int(i) for i in re.findall(r"<long>(\d+)</long>", body)]
            check(ids and min(ids) > max(known), "new identifiers %s after %d" % (ids, max(known)))
            print("acknowledged %d messages, kept %d, %d sends in flight at the kills, credit %d"
                  % (len(acknowledged), len(known), len(cut), credit(caller)))
        finally:
            caller.close()
            sandbox.stop()


if __name__ == "__main__":
    main(*sys.argv[1:])
