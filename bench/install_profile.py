#!/usr/bin/env python3
"""Where a silent installation's time goes (a profile, not a test).

The corpus becomes one package and one NSIS installer (zlib, NSIS's amd64 stub, which
Wine's 64-bit loader runs on every host). For each, after an untimed warm-up, one silent
installation runs under `perf record -a -g` (the installer's process and the Wine server,
which performs most of its system calls) and one under `strace -f -c` (system calls per
file). The report splits the CPU time of both processes by where it was spent, judged
by each sample's call chain:

  installer code        the installer's own instructions (decoding, file logic); Wine
                        maps the image anonymously, so perf names no symbol in it
  Wine server           every server round trip (opening, renaming, attributes, waits)
  kernel: folder reads  Wine looks a name up case-insensitively by reading the whole
                        folder when the exact name is not there (getdents64 and ext4's
                        hashed readdir below it)
  kernel: names         opening, status and renaming by name
  kernel: file data     writes (copying data into the page cache) and page faults
  kernel: other         system-call entry, scheduling, memory
  Wine unix side        ntdll.so, win32u.so, libc, X11
  Wine PE DLLs          Wine's Windows-side libraries

Wall time counts waiting for a core too: run it on a quiet machine for a wall figure.
"""
import argparse
import collections
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import install_bench as bench  # noqa: E402  (Wine prefix runner, project writer)

KERNEL_CHAINS = [
    ("kernel: folder reads", re.compile(r"iterate_dir|getdents|ext4_readdir|ext4_htree")),
    ("kernel: names", re.compile(r"path_openat|filename_lookup|do_renameat|vfs_rename|ext4_lookup|do_unlinkat")),
    ("kernel: file data",
     re.compile(r"vfs_write|ksys_write|ksys_pwrite|ext4_file_write|exc_page_fault|do_user_addr_fault")),
]
ORDER = ["installer code", "Wine server", "kernel: folder reads", "kernel: names", "kernel: file data",
         "kernel: other", "Wine unix side", "Wine PE DLLs", "other"]


def category(comm, frames):
    """frames: [(symbol, dso)] from the leaf outwards."""
    if comm.startswith("wineserver"):
        return "Wine server"
    if not frames:
        return "other"
    sym, dso = frames[0]
    if dso == "[kernel.kallsyms]":
        chain = " ".join(s for s, _ in frames)
        return next((name for name, pattern in KERNEL_CHAINS if pattern.search(chain)), "kernel: other")
    if dso.lower().endswith(".dll") or dso.lower().endswith(".drv"):
        return "Wine PE DLLs"
    if ".so" in dso:
        return "Wine unix side"
    if dso in ("[unknown]", "") or dso.startswith(("[JIT]", "/tmp/perf-")):
        return "installer code"
    return "other"


def perf_profile(perf_data, comms):
    """{category: samples of the given processes}, and their sample count."""
    out = subprocess.run(["perf", "script", "-i", str(perf_data), "--comms", ",".join(comms), "-F", "comm,ip,sym,dso"],
                         capture_output=True, text=True, check=True).stdout
    shares = collections.Counter()
    frame = re.compile(r"\s*[0-9a-f]+\s+(.*?)\s+\((.*)\)\s*$")
    for block in out.split("\n\n"):
        lines = [line for line in block.splitlines() if line.strip()]
        if not lines:
            continue
        frames = [(m.group(1), m.group(2)) for m in map(frame.match, lines[1:]) if m]
        shares[category(lines[0].strip(), frames)] += 1
    return shares, sum(shares.values())


def strace_counts(path):
    """{syscall: calls} from strace -c output."""
    calls = {}
    for line in Path(path).read_text().splitlines():
        parts = line.split()
        if len(parts) >= 5 and parts[0][0].isdigit() and parts[-1] != "total":
            calls[parts[-1]] = int(parts[3])
    return calls


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--builder", required=True)
    ap.add_argument("--engine", required=True, help="the x64 engine (Wine's 64-bit loader runs it)")
    ap.add_argument("--makensis", default="makensis")
    ap.add_argument("--wine64", default="/usr/lib/wine/wine64")
    ap.add_argument("--corpus", required=True, help="folder of files to install")
    ap.add_argument("--work", required=True)
    ap.add_argument("--prefix", required=True, help="Wine prefix (made if missing)")
    ap.add_argument("--level", default="normal", choices=["fast", "normal", "best"])
    ap.add_argument("--no-nsis", action="store_true", help="profile ours only")
    ap.add_argument("--frequency", type=int, default=999, help="perf samples per second and core")
    args = ap.parse_args()
    for tool in ("perf", "strace"):
        if not shutil.which(tool):
            sys.exit(f"{tool} not found (Debian: linux-perf, strace)")

    work = Path(args.work).resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    src = Path(args.corpus).resolve()
    count, total = bench.ib.payload_size(src)
    project = bench.ib.halvard_project(work, src, args.level)
    built = bench.ib.run_measured([args.builder, "build", str(project), "--engine", args.engine])
    if built.rc != 0:
        sys.exit(f"halvard-build failed ({built.rc}):\n{built.stderr}")
    # name: (installer, its silent arguments with the folder, exit code of success)
    installers = {f"halvard {args.level}": (work / f"setup-{args.level}.exe", lambda d: ["/a", f"/d:{d}"],
                                            bench.OURS_OK)}
    if not args.no_nsis:
        script, out = bench.ib.nsis_script(work, src, "zlib", arch="x64")
        made = bench.ib.run_measured([args.makensis, "-V1", str(script)])
        if made.rc != 0:
            sys.exit(f"makensis failed ({made.rc}):\n{made.stderr}")
        installers["nsis zlib"] = (out, lambda d: ["/S", f"/D={d}"], bench.NSIS_OK)

    wine = bench.Wine(args.prefix, args.wine64)
    wine.start()
    results = {}
    try:
        # One folder for every run, emptied first: a later run of ours would find the
        # earlier installation and go to its folder anyway, and each run must write
        # fresh files.
        folder = wine.drive_c / "profile"
        target = bench.windows_folder(wine.drive_c, folder)
        for name, (exe, silent, ok) in installers.items():
            def install(wrapper):
                shutil.rmtree(folder, ignore_errors=True)
                start = time.perf_counter()
                cmd = [*wrapper, args.wine64, str(exe), *silent(target)]
                rc = subprocess.run(cmd, env=wine.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, timeout=3600).returncode
                installed = sum(len(files) for _, _, files in os.walk(folder))
                if rc != ok or installed < count:
                    sys.exit(f"the installation ended with {rc} and {installed} of {count} files: {' '.join(cmd)}")
                return time.perf_counter() - start

            install([])
            perf_data = work / f"perf-{exe.stem}.data"
            wall = install(["perf", "record", "-q", "-a", "-g", "-F", str(args.frequency), "-o", str(perf_data), "--"])
            trace = work / f"strace-{exe.stem}.txt"
            install(["strace", "-f", "-c", "-o", str(trace)])
            comm = exe.name[:15]  # the kernel keeps 15 characters of a process name
            shares, samples = perf_profile(perf_data, [comm, "wineserver64", "wineserver"])
            results[name] = (wall, shares, samples, strace_counts(trace))
    finally:
        wine.stop()

    names = list(results)
    print(f"# Silent installation profile: {count:,} files, {total / bench.MiB:.1f} MiB")
    print("\nCPU seconds of the installer's process and the Wine server, by where they were spent "
          f"(perf at {args.frequency} Hz, call chains); ms per file in brackets.\n")
    print("| where | " + " | ".join(names) + " |\n|---|" + "---:|" * len(names))
    for where in ORDER:
        if not any(results[n][1][where] for n in names):
            continue
        cells = []
        for n in names:
            seconds = results[n][1][where] / args.frequency
            cells.append(f"{seconds:.2f} ({seconds / count * 1000:.3f})")
        print(f"| {where} | " + " | ".join(cells) + " |")
    every = [results[n][2] / args.frequency for n in names]
    print("| all | " + " | ".join(f"{seconds:.2f} ({seconds / count * 1000:.3f})" for seconds in every) + " |")
    print("| wall, perf attached | " + " | ".join(f"{results[n][0]:.2f}" for n in names) + " |")

    calls = {n: results[n][3] for n in names}
    top = sorted(set().union(*calls.values()), key=lambda c: -max(calls[n].get(c, 0) for n in names))[:14]
    print("\nSystem calls per file (strace -f -c; fstatfs, ioctl and getdents64 come with each "
          "case-insensitive look-up of a name that is not there):\n")
    print("| call | " + " | ".join(names) + " |\n|---|" + "---:|" * len(names))
    for call in top:
        print(f"| {call} | " + " | ".join(f"{calls[n].get(call, 0) / count:.1f}" for n in names) + " |")
    print("| all | " + " | ".join(f"{sum(calls[n].values()) / count:.1f}" for n in names) + " |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
