"""The sent history is bounded by bytes: 20,000 messages of a 100 KB text
(2,000 GroupSms of ten recipients each) keep the sandbox's resident memory
under the bound its README gives, where a bound by count alone took about
2 GB.

Usage: memory_bound_test.py SANDBOX_PROGRAM [--print] [--bound-mb N]
(--bound-mb for a build whose allocator keeps more, AddressSanitizer's)
"""
import sys
import tempfile

from sandbox_process import Sandbox, SoapCaller, group_sms, write_accounts

# The README's figure for the default --history-bytes (64 MiB) and one account.
BOUND_MB = 160
TEXT = ("0123456789" * 10000)  # 100,000 ASCII characters


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as status:
        fields = dict(line.split(":", 1) for line in status)
    return int(fields["VmRSS"].split()[0]) / 1024, int(fields["VmHWM"].split()[0]) / 1024


def main(program, *rest):
    with tempfile.TemporaryDirectory() as directory:
        accounts = write_accounts(directory, "big", "big-sender", 2000000000)
        sandbox = Sandbox(program, "--accounts", accounts)
        caller = SoapCaller(sandbox.port, "big", "big-sender")
        try:
            numbers = ["0912%07d" % i for i in range(10)]
            model = group_sms("10001370", numbers, TEXT)
            for _ in range(2000):
                status, body = caller.call("GroupSms", model)
                if status != 200 or "<Status>Successful</Status>" not in body:
                    raise AssertionError("GroupSms: %d %s" % (status, body[:300]))
            now, peak = resident_mb(sandbox.process.pid)
        finally:
            caller.close()
            sandbox.stop()
    bound = int(rest[rest.index("--bound-mb") + 1]) if "--bound-mb" in rest else BOUND_MB
    if "--print" in rest:
        print("resident %.0f MB, peak %.0f MB" % (now, peak))
    if peak >= bound:
        raise AssertionError("resident memory reached %.0f MB, over the %d MB bound" % (peak, bound))
    print("memory bound: ok")


if __name__ == "__main__":
    main(*sys.argv[1:])
