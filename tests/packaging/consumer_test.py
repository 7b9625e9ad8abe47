"""Builds tests/consumer against the TavrikService package installed in a
prefix (find_package, Tavrik::Service), and its program once more with the
flags of the installed pkg-config file tavrik-service, then has both read
the demo account's credit from the sandbox installed beside it.

Usage: consumer_test.py --prefix DIR --consumer-source DIR --work DIR
                        --generator NAME --libdir DIR --user NAME --password TEXT
                        [--flags FLAGS] [--compiler PROGRAM]
"""
import argparse
import os
import shutil
import subprocess
import sys

from installed_files import no_proxy_environment, running_sandbox


def main(args):
    shutil.rmtree(args.work, ignore_errors=True)
    # Only the installed copy may be found: no package registry, no build tree.
    subprocess.run(["cmake", "-S", args.consumer_source, "-B", args.work, "-G", args.generator,
                    f"-DCMAKE_PREFIX_PATH={args.prefix}", "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF",
                    "-DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF", f"-DCMAKE_CXX_FLAGS={args.flags}",
                    f"-DCMAKE_EXE_LINKER_FLAGS={args.flags}"], check=True)
    subprocess.run(["cmake", "--build", args.work], check=True)
    with open(f"{args.work}/CMakeCache.txt", encoding="utf-8") as f:
        found = [line for line in f if line.startswith("TavrikService_DIR:")]
    if found != [f"TavrikService_DIR:PATH={args.prefix}/{args.libdir}/cmake/TavrikService\n"]:
        raise AssertionError(f"the package came from elsewhere: {found}")

    # The pkg-config file finds its prefix from its own place.
    pkg_config_path = dict(os.environ, PKG_CONFIG_PATH=f"{args.prefix}/{args.libdir}/pkgconfig")
    def pkg_config(*options):
        return subprocess.run(["pkg-config", *options, "tavrik-service"], capture_output=True, text=True,
                              env=pkg_config_path, check=True).stdout.split()

    includes = pkg_config("--variable=includedir")
    if [os.path.realpath(d) for d in includes] != [os.path.realpath(f"{args.prefix}/include")]:
        raise AssertionError(f"pkg-config's includedir is {includes}")
    flags = pkg_config("--cflags", "--libs")
    compiled = f"{args.work}/pkg_config_credit_check"
    subprocess.run([args.compiler, "-std=c++20", *args.flags.split(), "-o", compiled,
                    f"{args.consumer_source}/credit_check.cpp", *flags], check=True)

    for program in (f"{args.work}/credit_check", compiled):
        with running_sandbox(f"{args.prefix}/bin/tavrik-sandbox") as base:
            result = subprocess.run([program, f"{base}/TavrikWebservice.svc?wsdl", args.user, args.password],
                                    capture_output=True, text=True, env=no_proxy_environment(), timeout=60)
        if (result.returncode, result.stdout) != (0, "credit: 10000\n"):
            raise AssertionError(f"{program} gave {result.returncode}: {result.stdout!r} {result.stderr!r}")
    print("credit_check read the demo account's credit through the installed library, by CMake and pkg-config")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for option in ("--prefix", "--consumer-source", "--work", "--generator", "--user", "--password", "--libdir"):
        parser.add_argument(option, required=True)
    parser.add_argument("--flags", default="", help="compiler and linker flags the library was built with")
    parser.add_argument("--compiler", default="c++")
    main(parser.parse_args())
