"""What an install puts in place, relative to the prefix, shared by the
install test and the package test; and small readers of those files."""
import contextlib
import os
import re
import struct
import subprocess

APP_ID = "example.tavrik.TavrikSoap"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
PROGRAMS = ("tavrikSoap", "tavrik-sandbox", "tavrik")


def program_files():
    """The files of each program, by the Debian package that holds them,
    relative to the prefix."""
    window = {
        "bin/tavrikSoap",
        f"share/applications/{APP_ID}.desktop",
        f"share/metainfo/{APP_ID}.metainfo.xml",
        f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
        "share/man/man1/tavrikSoap.1.gz",
    }
    window |= {f"share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png" for n in ICON_SIZES}
    return {
        "tavriksoap": window,
        "tavrik": {
            "bin/tavrik",
            "share/man/man1/tavrik.1.gz",
            "share/bash-completion/completions/tavrik",
            "share/zsh/vendor-completions/_tavrik",
            "share/fish/vendor_completions.d/tavrik.fish",
        },
        "tavrik-sandbox": {
            "bin/tavrik-sandbox",
            "share/man/man1/tavrik-sandbox.1.gz",
            "share/bash-completion/completions/tavrik-sandbox",
        },
    }


# The library's installed headers: its public face, and under detail/ what
# those headers are written with. The registries and one operation's
# messages stay internal.
HEADERS = (
    "TavrikWebservice.h",
    "current_time_zone.h",
    "date_time.h",
    "description_store.h",
    "errors.h",
    "invoker.h",
    "local_date_time.h",
    "machine_time_zone.h",
    "nil_mark.h",
    "open_without_blocking.h",
    "regional_format.h",
    "settings.h",
    "time_zone.h",
    "detail/remotable.h",
    "detail/result_ref.h",
    "detail/value_ref.h",
)


def development_files(libdir, header_names=HEADERS):
    """The service library's development files (libtavrik-dev). The
    per-configuration targets file is matched by pattern, as its name carries
    the build type."""
    files = {
        f"{libdir}/libtavrik_service.a",
        f"{libdir}/cmake/TavrikService/TavrikServiceConfig.cmake",
        f"{libdir}/cmake/TavrikService/TavrikServiceConfigVersion.cmake",
        f"{libdir}/cmake/TavrikService/TavrikServiceTargets.cmake",
        f"{libdir}/pkgconfig/tavrik-service.pc",
    }
    files |= {f"include/tavrik/{name}" for name in header_names}
    pattern = re.compile(re.escape(f"{libdir}/cmake/TavrikService/TavrikServiceTargets-") + r"[a-z]+\.cmake")
    return files, pattern


def png_size(path):
    """Width and height from a PNG's header, or None if it is no PNG."""
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


@contextlib.contextmanager
def running_sandbox(program, *options):
    """A tavrik-sandbox on an ephemeral loopback port; yields its base URL."""
    sandbox = subprocess.Popen([program, "--port", "0", "--quiet", *options], stdout=subprocess.PIPE, text=True)
    try:
        line = sandbox.stdout.readline()
        match = re.fullmatch(r"listening on (http://127\.0\.0\.1:\d+)\n", line)
        if not match:
            raise AssertionError(f"the sandbox said {line!r}")
        yield match.group(1)
    finally:
        sandbox.terminate()
        sandbox.wait(timeout=30)


def no_proxy_environment():
    """The environment with proxies off, so loopback calls stay local."""
    env = {k: v for k, v in os.environ.items() if k.lower() not in ("http_proxy", "https_proxy", "all_proxy")}
    env["no_proxy"] = "*"
    return env
