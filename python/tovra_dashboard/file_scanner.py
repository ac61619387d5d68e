"""Walks folders and describes the regular files found in them.

scan_directories(folders, excluded, progress_callback=None) yields one record per regular file:
a dict with "path", "name", "size" (bytes), "modified_date" (a local datetime, or None when the
time cannot be represented) and "classification_tags" (a list of short labels, see classify).

Links are never followed (a link is neither listed nor entered); folders and files that cannot
be read are skipped. Names that are not valid UTF-8 come out with U+FFFD in place of each bad
byte sequence, so every text can be written as strict UTF-8.
"""
import datetime
import os
import time

__all__ = ["scan_directories", "classify"]

_LARGE_BYTES = 100 * 1024 * 1024
_OLD_SECONDS = 365 * 24 * 3600

_TAGS_BY_EXTENSION = {}
for _tag, _extensions in (
    ("temporary", ".tmp .temp .bak .old .swp .swo .part .partial .crdownload .download .dmp"),
    ("log", ".log .etl .trace"),
    ("installer", ".exe .msi .msix .msixbundle .appx .deb .rpm .dmg .pkg .appimage .snap .flatpak"),
    ("archive", ".zip .rar .7z .tar .gz .tgz .bz2 .xz .zst .iso .img .cab"),
    ("video", ".mp4 .mkv .avi .mov .wmv .webm .m4v .flv"),
    ("audio", ".mp3 .flac .wav .aac .ogg .m4a .wma .opus"),
    ("image", ".jpg .jpeg .png .gif .bmp .webp .heic .tif .tiff .raw"),
    ("document", ".pdf .doc .docx .xls .xlsx .ppt .pptx .odt .ods .odp .txt .rtf .csv"),
):
    for _extension in _extensions.split():
        _TAGS_BY_EXTENSION[_extension] = _tag


def _clean(text):
    """The text as strict UTF-8 can carry it: undecodable bytes become U+FFFD."""
    try:
        text.encode("utf-8")
        return text
    except UnicodeEncodeError:
        return text.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def classify(name, size, mtime, now):
    """The labels of one file: its kind by extension ("temporary", "log", "installer",
    "archive", "video", "audio", "image", "document"), then "large" (100 MiB or more), "old"
    (unchanged for a year) and "hidden" (a name beginning with a dot)."""
    tags = []
    dot = name.rfind(".")
    if dot > 0:
        tag = _TAGS_BY_EXTENSION.get(name[dot:].lower())
        if tag is not None:
            tags.append(tag)
    if name.startswith("~$") and "temporary" not in tags:
        tags.append("temporary")
    if size >= _LARGE_BYTES:
        tags.append("large")
    if now - mtime >= _OLD_SECONDS:
        tags.append("old")
    if name.startswith("."):
        tags.append("hidden")
    return tags


# Reading a folder through its descriptor lets each file be examined relative to it, which saves
# the system walking the whole path again for every file.
_BY_DESCRIPTOR = os.scandir in os.supports_fd and os.stat in os.supports_dir_fd
_SEPARATORS = tuple(s for s in (os.sep, os.altsep) if s)


def _open_folder(folder):
    """What os.scandir reads and what to close afterwards (None for a path)."""
    if not _BY_DESCRIPTOR:
        return folder, None
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY | getattr(os, "O_CLOEXEC", 0))
    return fd, fd


def scan_directories(folders, excluded=(), progress_callback=None):
    """Yields a record for each regular file under each of `folders`, in order, depth first.

    `excluded` names folders (spelled as the walk meets them) that are not entered.
    `progress_callback`, when given, is called with the number of files found so far, every
    1,000 files and once at the end.
    """
    excluded_set = {os.path.normpath(os.fspath(p)) for p in excluded}
    now = time.time()
    count = 0
    # This loop runs once per file; it is kept flat and its look-ups local on purpose.
    scandir = os.scandir
    fromtimestamp = datetime.datetime.fromtimestamp
    separators = _SEPARATORS
    for top in folders:
        pending = [os.fspath(top)]
        while pending:
            folder = pending.pop()
            prefix = folder if folder.endswith(separators) else folder + os.sep
            below = []
            to_close = None
            try:
                target, to_close = _open_folder(folder)
                with scandir(target) as entries:
                    for entry in entries:
                        try:
                            if entry.is_dir(follow_symlinks=False):
                                below.append(prefix + entry.name)
                                continue
                            if not entry.is_file(follow_symlinks=False):
                                continue
                            st = entry.stat(follow_symlinks=False)
                        except OSError:
                            continue
                        name = entry.name
                        path = prefix + name
                        if not path.isascii():
                            name = _clean(name)
                            path = _clean(path)
                        size = st.st_size
                        mtime = st.st_mtime
                        try:
                            modified = fromtimestamp(mtime)
                        except (OverflowError, OSError, ValueError):
                            modified = None
                        count += 1
                        if progress_callback is not None and count % 1000 == 0:
                            progress_callback(count)
                        yield {
                            "path": path,
                            "name": name,
                            "size": size,
                            "modified_date": modified,
                            "classification_tags": classify(name, size, mtime, now),
                        }
            except OSError:
                # A folder that cannot be read, or that went away while it was read.
                pass
            finally:
                if to_close is not None:
                    os.close(to_close)
            if excluded_set:
                below = [p for p in below if os.path.normpath(p) not in excluded_set]
            below.reverse()
            pending.extend(below)
    if progress_callback is not None:
        progress_callback(count)
