"""Whole-file writes of the Python content tools, as the C++ tools make them
(ToolMain.h): the bytes go to a temporary file beside the output, named
"<prefix><pid>-<unique>" and locked while it lives, are synced, renamed over
the output, and the folder is synced. A failed write leaves the previous
output and no temporary file; temporaries of a killed run (process gone,
lock free) are removed by the next write into that folder.

Standard library only; Linux (fcntl)."""
import errno
import fcntl
import os
import tempfile


class WriteError(Exception):
    """A write that failed; the message names the file or folder and the reason."""


def remove_stale_temporaries(folder, prefix):
    try:
        names = os.listdir(folder or ".")
    except OSError:
        return
    for name in names:
        if not name.startswith(prefix):
            continue
        pid_text, dash, _ = name[len(prefix):].partition("-")
        if not dash or not pid_text.isdigit() or int(pid_text) in (0, os.getpid()):
            continue
        try:
            os.kill(int(pid_text), 0)
            continue  # the writer lives
        except ProcessLookupError:
            pass
        except OSError:
            continue
        path = os.path.join(folder, name)
        try:
            handle = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
        except OSError:
            continue
        try:
            fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
            os.unlink(path)
        except OSError:
            pass
        finally:
            os.close(handle)


def sync_folder(folder):
    handle = os.open(folder or ".", os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(handle)
    except OSError as error:
        if error.errno != errno.EINVAL:  # file systems that cannot sync a folder
            raise
    finally:
        os.close(handle)


def write_atomically(path, data, prefix):
    """Replaces the file at `path` by `data` (bytes); WriteError on failure."""
    folder = os.path.dirname(path)
    remove_stale_temporaries(folder, prefix)
    try:
        handle, temporary = tempfile.mkstemp(prefix="%s%d-" % (prefix, os.getpid()), dir=folder or ".")
    except OSError as error:
        raise WriteError("%s: cannot write in this folder (%s)" % (folder or ".", error.strerror))
    try:
        try:
            fcntl.flock(handle, fcntl.LOCK_EX)
        except OSError:
            pass  # where locks are unsupported the pid in the name still guards it
        view = memoryview(data)
        while view:
            view = view[os.write(handle, view):]
        os.fchmod(handle, 0o666 & ~current_umask())
        os.fsync(handle)
        os.close(handle)
        handle = None
        os.replace(temporary, path)
    except OSError as error:
        if handle is not None:
            os.close(handle)
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise WriteError("%s: cannot write the file (%s)" % (path, error.strerror))
    try:
        sync_folder(folder)
    except OSError as error:
        raise WriteError("%s: cannot sync the folder (%s)" % (folder or ".", error.strerror))


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask
