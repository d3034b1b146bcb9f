// Preloaded into tarnwick-cli by the network tests: every receive that would deliver a
// datagram fails with EIO instead, so that the handling of a failing receive can be seen.
#include <dlfcn.h>
#include <sys/socket.h>

#include <cerrno>

namespace {

template <typename F>
F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

template <typename T>
T Failed(T got) {
    if (got < 0) return got;
    errno = EIO;
    return -1;
}

}  // namespace

extern "C" {

int recvmmsg(int fd, mmsghdr* msgs, unsigned n, int flags, timespec* timeout) {
    static auto real = Real<int (*)(int, mmsghdr*, unsigned, int, timespec*)>("recvmmsg");
    return Failed(real(fd, msgs, n, flags, timeout));
}

ssize_t recvmsg(int fd, msghdr* msg, int flags) {
    static auto real = Real<ssize_t (*)(int, msghdr*, int)>("recvmsg");
    return Failed(real(fd, msg, flags));
}

ssize_t recvfrom(int fd, void* buf, size_t n, int flags, sockaddr* from, socklen_t* size) {
    static auto real = Real<ssize_t (*)(int, void*, size_t, int, sockaddr*, socklen_t*)>("recvfrom");
    return Failed(real(fd, buf, n, flags, from, size));
}

}
