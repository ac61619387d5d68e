# One category of the file scan. The host runs this text unchanged as
# "python3 -I -S -B -u -c <text>" and sends its data on standard input as UTF-8 fields, each
# ended by a NUL (which no path holds), in pairs of a key and its value:
#   "package_dir" <folder holding tovra_dashboard, or "">, "category" <name>, "temp_rule" "any" or
#   "own-settled", and "folders" <folder> and "excluded" <folder never entered> once per folder.
# Output lines: one "RESULT:<JSON array of records>", written as the walk goes, the records
# compact and in the form the host writes them, then "FILECOUNT:<n>" with the files found.
# Every module imported here costs each category's start: the few taken are built in or small.
import sys, os, stat, time

job = {"folders": [], "excluded": []}
fields = sys.stdin.buffer.read().decode().split("\0")[:-1]
for key, value in zip(fields[0::2], fields[1::2]):
    if isinstance(job.get(key), list):
        job[key].append(value)
    else:
        job[key] = value
package_dir = job.get("package_dir", "")
if package_dir:
    sys.path.insert(0, package_dir)
    os.chdir(package_dir)

try:
    from tovra_dashboard.file_scanner import LocalDays, folder_records, walk_folders
except ImportError:
    # Started without the site module, whose start-up every category would pay: a package
    # installed for the whole machine is found once site has added its folders.
    import site

    site.main()
    from tovra_dashboard.file_scanner import LocalDays, folder_records, walk_folders

# The package's logging stays silent; logging is only loaded where something uses it.
if "logging" in sys.modules:
    sys.modules["logging"].disable(sys.modules["logging"].CRITICAL)


def folder_key(p):
    return os.path.normcase(os.path.normpath(p))


scan_paths = []
seen_folders = set()
for p in job["folders"]:
    if not os.path.exists(p):
        continue
    key = folder_key(p)
    if key in seen_folders:
        continue
    seen_folders.add(key)
    scan_paths.append(p)

excluded = job.get("excluded", [])
is_temp = job["category"] == "Temp Files"
# Where a file in use can be deleted, a temporary folder offers only the user's own regular files
# left unchanged for a day, and never the lock and pid files other programs rely on.
settled_temp = is_temp and job.get("temp_rule") == "own-settled"
settled_before = time.time() - 86400
own_uid = os.getuid() if hasattr(os, "getuid") else None
lock_endings = (".lock", "-lock", "_lock", ".lck", ".pid", "-pid", "_pid")
lock_names = ("lock", "lockfile", "pid")


def settled_own_file(st, lower_name):
    if lower_name in lock_names or lower_name.endswith(lock_endings):
        return False
    return stat.S_ISREG(st.st_mode) and st.st_uid == own_uid and st.st_mtime <= settled_before

# In temporary folders, leave alone what build tools and this program's own web view keep there.
skipped_folders = ("/node_modules/", "/.npm/", "/.ccache/", "/webkitgtk/")
skipped_endings = (".ses", ".d", ".o", ".gch", "~")

# Two folders can yield the same path only when one lies inside the other, and one walk yields
# each path once where letter case matters; only then are the paths seen kept, to drop repeats.
prefixes = [os.path.normcase(p if p.endswith((os.sep, os.altsep or os.sep)) else p + os.sep)
            for p in scan_paths]
track_seen = os.path.normcase("A") != "A" or any(
    i != j and prefixes[j].startswith(prefixes[i])
    for i in range(len(prefixes)) for j in range(len(prefixes)))
seen_paths = set()

try:
    # A larger pipe lets the result travel in fewer hand-overs to the host.
    import fcntl
    fcntl.fcntl(1, fcntl.F_SETPIPE_SZ, 1 << 20)
except (ImportError, AttributeError, OSError, ValueError):
    pass


def write_all(data):
    view = memoryview(data)
    while view:
        view = view[os.write(1, view):]


# The result goes out as the walk finds the files, a few hundred records at a time, so that the
# host reads it while the walk goes on and neither side holds it whole twice.
sys.stdout.flush()
write_all(b"RESULT:[")
chunk = []
separator = b""
days = LocalDays()
now = time.time()
count = 0


def write_chunk():
    global separator
    write_all(separator + ",".join(chunk).encode())
    separator = b","
    chunk.clear()


for sp in scan_paths:
    try:
        # A folder's files at a time: the per-file work is what the scan costs beyond the walk.
        for prefix, files in walk_folders([sp], excluded):
            if is_temp:
                # The skipped folder names end in a separator, so they lie in the prefix.
                lower_prefix = prefix.lower().replace("\\", "/")
                if any(s in lower_prefix for s in skipped_folders):
                    continue
                kept = []
                for name, st in files:
                    lower_name = name.lower()
                    if lower_name == ".gitignore" or lower_name.endswith(skipped_endings):
                        continue
                    if settled_temp and not settled_own_file(st, lower_name):
                        continue
                    kept.append((name, st))
                files = kept
            count += len(files)
            if track_seen:
                kept = []
                for name, st in files:
                    key = os.path.normcase(prefix + name)
                    if key not in seen_paths:
                        seen_paths.add(key)
                        kept.append((name, st))
                files = kept
            chunk += folder_records(prefix, files, days, now)
            if len(chunk) >= 256:
                write_chunk()
    except Exception:
        pass
if chunk:
    write_chunk()
write_all(b"]\nFILECOUNT:" + str(count).encode() + b"\n")
