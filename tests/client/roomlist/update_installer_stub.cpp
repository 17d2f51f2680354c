// Stands in for the installer the update dialog starts: writes its arguments, each ended by a NUL
// byte, to the file ZV_INSTALLER_RECORD names, sleeps ZV_INSTALLER_SLEEP_MS when given, and exits with
// the code ZV_INSTALLER_EXIT (0 when not given).
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
    if (const char* record = std::getenv("ZV_INSTALLER_RECORD")) {
        std::ofstream out(record, std::ios::binary | std::ios::trunc);
        for (int i = 1; i < argc; ++i) out << argv[i] << '\0';
    }
    if (const char* sleepMs = std::getenv("ZV_INSTALLER_SLEEP_MS")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleepMs)));
    }
    const char* code = std::getenv("ZV_INSTALLER_EXIT");
    return code ? std::atoi(code) : 0;
}
