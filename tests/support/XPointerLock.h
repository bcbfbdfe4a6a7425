#pragma once

// Tests that drive the shared X pointer take turns, also when CTest runs them in parallel.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

class ScopedPointerLock
{
public:
    ScopedPointerLock() : fd(open("/tmp/vorlanthus-x-pointer.lock", O_CREAT | O_RDWR, 0666))
    {
        if (fd >= 0)
            flock(fd, LOCK_EX);
    }
    ~ScopedPointerLock()
    {
        if (fd >= 0)
        {
            flock(fd, LOCK_UN);
            close(fd);
        }
    }
    ScopedPointerLock(const ScopedPointerLock&) = delete;
    ScopedPointerLock& operator=(const ScopedPointerLock&) = delete;

private:
    int fd;
};
