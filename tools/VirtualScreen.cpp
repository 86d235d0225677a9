#include "VirtualScreen.h"

#include <csignal>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnwick::tools {

namespace {

// Xvfb takes a second or two to start on a busy machine; far more means it
// will not.
constexpr int StartTimeoutMs = 20000;

} // namespace

VirtualScreen::VirtualScreen() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_ = fork();
    if (pid_ < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        close(pipeEnds[0]);
        const std::string fd = std::to_string(pipeEnds[1]);
        // Xvfb picks a free display and writes its number to the pipe.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string number;
    pollfd readable{pipeEnds[0], POLLIN, 0};
    char c = 0;
    while (poll(&readable, 1, StartTimeoutMs) == 1 && read(pipeEnds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(pipeEnds[0]);
    if (number.empty()) {
        stop();
        throw std::runtime_error("Xvfb did not start");
    }
    display_ = QByteArray(":") + QByteArray::fromStdString(number);
}

VirtualScreen::~VirtualScreen() {
    stop();
}

void VirtualScreen::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

} // namespace tarnwick::tools
