#include "officeworker.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "Sdk/utils/jsonutil.h"
#include "store/crypto.h"
#include "store/datafolder.h"

namespace orvane {
namespace localserver {

namespace {

// The driver: connects to the pipe, answers {"ready":true}, then one answer per job line. Loads
// hidden, read-only, with macros never run, links never updated and the import filter forced.
constexpr const char* kDriver = R"PY(import json, sys, time
import uno
from com.sun.star.beans import PropertyValue

def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p

def connect(pipe, seconds):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.monotonic() + seconds
    while True:
        try:
            return resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        except Exception:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)

def answer(value):
    sys.stdout.write(json.dumps(value) + "\n")
    sys.stdout.flush()

def main():
    ctx = connect(sys.argv[1], float(sys.argv[2]))
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    answer({"ready": True})
    for line in sys.stdin:
        doc = None
        try:
            job = json.loads(line)
            args = (prop("Hidden", True), prop("ReadOnly", True), prop("MacroExecutionMode", 0),
                    prop("UpdateDocMode", 0), prop("FilterName", job["filter"]), prop("Silent", True),
                    prop("RepairPackage", False))
            doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(job["input"]), "_blank", 0, args)
            if doc is None:
                raise RuntimeError("the document could not be opened")
            doc.storeToURL(uno.systemPathToFileUrl(job["output"]), (prop("FilterName", job["export"]),))
            answer({"ok": True})
        except Exception as e:
            text = getattr(e, "Message", "") or str(e)
            answer({"ok": False, "reason": (type(e).__name__ + ": " + text)[:300]})
        finally:
            if doc is not None:
                try:
                    doc.close(True)
                except Exception:
                    pass

main()
)PY";

// The profile's settings, written before its first start: macros off, untrusted links blocked, and
// every proxy pointed at a closed port so that nothing leaves the machine even if a link slipped through.
constexpr const char* kProfileSettings = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseLocking" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetProxyType" oor:op="fuse"><value>2</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPProxyName" oor:op="fuse"><value>127.0.0.1</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPProxyPort" oor:op="fuse"><value>9</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPSProxyName" oor:op="fuse"><value>127.0.0.1</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetHTTPSProxyPort" oor:op="fuse"><value>9</value></prop></item>
<item oor:path="/org.openoffice.Inet/Settings"><prop oor:name="ooInetNoProxy" oor:op="fuse"><value></value></prop></item>
)XML";

// The installed office's version ("7.4"), as its own settings give it, or "" when they cannot be read.
std::string installedOfficeVersion(const std::string& officeProgram) {
    const std::filesystem::path settings =
        std::filesystem::path(officeProgram).parent_path().parent_path() / "share/registry/main.xcd";
    std::ifstream in(settings, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The value, not the schema entry (which goes on with the property's type).
    const std::string key = "oor:name=\"ooSetupVersion\">";
    const std::size_t property = text.find(key);
    if (property == std::string::npos) return {};
    const std::size_t value = text.find("<value>", property + key.size());
    const std::size_t end = value == std::string::npos ? value : text.find('<', value + 7);
    if (end == std::string::npos || end - value > 7 + 16) return {};
    const std::string version = text.substr(value + 7, end - value - 7);
    const bool plain = !version.empty() && version.find_first_not_of("0123456789.") == std::string::npos;
    return plain ? version : std::string();
}

// A profile that "last ran" the installed version: on a profile new to a version LibreOffice first
// runs its graphics self-tests, three quarters of a cold start's CPU (about 20 s of a core here), on
// every start of a fresh worker.
std::string profileSettings(const std::string& officeProgram) {
    std::string settings = kProfileSettings;
    const std::string version = installedOfficeVersion(officeProgram);
    if (!version.empty())
        settings +=
            "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
            "oor:op=\"fuse\"><value>" +
            version + "</value></prop></item>\n";
    return settings + "</oor:items>\n";
}

bool writePrivateFile(const std::string& path, const std::string& text, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out || chmod(path.c_str(), 0600) != 0) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// LibreOffice makes its pipes as "/tmp/OSL_PIPE_<uid>_<name>" whatever its temporary folder says,
// and one that is killed leaves them there. Our pipe's name reaches into a private folder of the
// work folder through a link in /tmp that lives only while the office starts (made exclusively,
// removed once the office listens); the office's own single-instance pipe, which has no other
// place, is removed with the office.
std::string systemPipePrefix() { return "/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_"; }

// The private folder of the pipe: a folder of ours that only we may enter.
bool pipeIsPrivate(const std::string& folder, const std::string& socket) {
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 0077) != 0)
        return false;
    return lstat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == getuid();
}

// The paths of the sockets process `pid` listens on, as it named them.
std::vector<std::string> listeningSocketPaths(pid_t pid) {
    std::set<std::string> inodes;
    std::error_code ignored;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, ignored)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
        if (target.compare(0, 8, "socket:[") == 0 && target.back() == ']')
            inodes.insert(target.substr(8, target.size() - 9));
    }
    // "Num RefCount Protocol Flags Type St Inode Path" after a heading line.
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line);
    std::vector<std::string> paths;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string field, inode, path;
        for (int i = 0; i < 6; ++i) fields >> field;
        fields >> inode >> path;
        if (!path.empty() && path[0] == '/' && inodes.count(inode)) paths.push_back(path);
    }
    return paths;
}

// LibreOffice's exit status asking its launcher for a restart.
constexpr int kRestartStatus = 81;
constexpr std::chrono::milliseconds kStartSlice(200);

}  // namespace

OfficeWorker::OfficeWorker(const Settings& settings) : settings_(settings) {}

OfficeWorker::~OfficeWorker() { stop(); }

int OfficeWorker::starts() const { return starts_; }

int OfficeWorker::jobsOnWorker() const { return jobsOnWorker_; }

bool OfficeWorker::warmUp(std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    return driver_.running() || startLocked(error);
}

void OfficeWorker::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopLocked();
}

void OfficeWorker::abort() {
    for (std::atomic<pid_t>* pid : {&driverPid_, &officePid_}) {
        const pid_t group = pid->load();
        if (group > 0) ::kill(-group, SIGKILL);
    }
}

std::vector<std::string> OfficeWorker::socketPaths() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sockets_;
}

void OfficeWorker::stopLocked() {
    driverPid_ = -1;
    officePid_ = -1;
    driver_.kill();
    office_.kill();
    jobsOnWorker_ = 0;
    struct stat info;
    for (const std::string& path : sockets_)
        if (lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) unlink(path.c_str());
    sockets_.clear();
    if (!pipeLink_.empty()) unlink(pipeLink_.c_str());
    pipeLink_.clear();
}

bool OfficeWorker::startLocked(std::string& error) {
    stopLocked();
    const std::string profile = settings_.workFolder + "/profile";
    const std::string user = profile + "/user";
    if (!makeFolders(user, 0700, error)) return false;
    const std::string settingsFile = user + "/registrymodifications.xcu";
    if (!std::filesystem::exists(settingsFile) &&
        !writePrivateFile(settingsFile, profileSettings(settings_.officeProgram), error))
        return false;
    const std::string driverFile = settings_.workFolder + "/officedriver.py";
    if (!writePrivateFile(driverFile, kDriver, error)) return false;
    // Neither the office nor the driver sees the user's home: the driver's UNO would read the
    // extension registry of the user's own LibreOffice profile there (half-written while another
    // LibreOffice of the user's starts, it ends the driver at once), and the office would run its
    // signing tools on the user's keyrings.
    const std::string home = settings_.workFolder + "/home";
    if (!makeFolders(home, 0700, error)) return false;
    const std::vector<std::string> privateEnvironment = {"HOME=" + home, "TMPDIR=" + settings_.workFolder};

    // A pipe folder of this start: whatever an office killed with the server left there goes.
    const std::string pipeFolder = settings_.workFolder + "/pipe";
    std::error_code ignored;
    std::filesystem::remove_all(pipeFolder, ignored);
    if (!makeFolders(pipeFolder, 0700, error)) return false;
    std::string pipe;
    for (int attempt = 0; attempt < 8 && pipeLink_.empty(); ++attempt) {
        const std::string name = "orvane_docs_" + crypto::randomHex(12);
        if (symlink(pipeFolder.c_str(), (systemPipePrefix() + name).c_str()) != 0) continue;
        pipeLink_ = systemPipePrefix() + name;
        pipe = name + "/uno";
    }
    if (pipeLink_.empty()) {
        error = "no name in /tmp for the office pipe";
        return false;
    }
    ChildProcess::Launch office;
    office.argv = {settings_.officeProgram,
                   "-env:UserInstallation=file://" + profile,
                   "--headless",
                   "--invisible",
                   "--norestore",
                   "--nologo",
                   "--nodefault",
                   "--nolockcheck",
                   "--nofirststartwizard",
                   "--accept=pipe,name=" + pipe + ";urp;"};
    office.environment = privateEnvironment;
    office.environment.push_back("SAL_USE_VCLPLUGIN=svp");
    office.workingFolder = settings_.workFolder;
    office.addressSpaceBytes = settings_.addressSpaceBytes;
    if (!office_.start(office, error)) return false;
    officePid_ = office_.pid();

    ChildProcess::Launch driver;
    const long startSeconds = static_cast<long>(settings_.timings.startLimit.count() / 1000) + 1;
    driver.argv = {settings_.python, "-I", driverFile, pipe, std::to_string(startSeconds)};
    // UNO's bootstrap takes the user installation from the environment: the office's profile.
    driver.environment = privateEnvironment;
    driver.environment.push_back("UserInstallation=file://" + profile);
    driver.workingFolder = settings_.workFolder;
    driver.pipeIn = driver.pipeOut = true;
    if (!driver_.start(driver, error)) {
        stopLocked();
        return false;
    }
    driverPid_ = driver_.pid();
    // On a fresh profile LibreOffice sets it up, then exits with 81 to be started again (its
    // launcher would do that); the driver keeps trying the pipe meanwhile.
    std::string line;
    bool timedOut = false;
    bool ready = false;
    const auto deadline = std::chrono::steady_clock::now() + settings_.timings.startLimit;
    while (!ready && std::chrono::steady_clock::now() < deadline) {
        if (driver_.readLine(kStartSlice, line, timedOut)) {
            ready = line.find("\"ready\"") != std::string::npos;
            if (!ready) break;
        } else if (!timedOut) {
            break;
        }
        int status = 0;
        if (!ready && office_.wait(std::chrono::milliseconds(0), status)) {
            if (status != kRestartStatus || !office_.start(office, error)) break;
            officePid_ = office_.pid();
        }
    }
    if (!ready) {
        error = timedOut ? "office worker did not start in time" : "office worker failed to start";
        stopLocked();
        return false;
    }
    // Where each socket of the office really is (ours through the link, which goes now).
    for (std::string path : listeningSocketPaths(officePid_)) {
        if (path.compare(0, pipeLink_.size() + 1, pipeLink_ + "/") == 0)
            path = pipeFolder + path.substr(pipeLink_.size());
        sockets_.push_back(path);
    }
    unlink(pipeLink_.c_str());
    pipeLink_.clear();
    if (!pipeIsPrivate(pipeFolder, pipeFolder + "/uno")) {
        error = "office pipe is open to other users";
        stopLocked();
        return false;
    }
    ++starts_;
    jobsOnWorker_ = 0;
    return true;
}

bool OfficeWorker::convert(const std::string& input, const std::string& importFilter, const std::string& exportFilter,
                           const std::string& output, std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (jobsOnWorker_ >= settings_.timings.jobsPerWorker) stopLocked();
    if (!driver_.running() && !startLocked(reason)) return false;
    Json::Value job(Json::objectValue);
    job["input"] = input;
    job["output"] = output;
    job["filter"] = importFilter;
    job["export"] = exportFilter;
    ++jobsOnWorker_;
    std::string line;
    bool timedOut = false;
    if (!driver_.writeLine(zuva::json::write(job)) || !driver_.readLine(settings_.timings.jobLimit, line, timedOut)) {
        reason = timedOut ? "timeout" : "worker crashed";
        stopLocked();
        return false;
    }
    Json::Value answer;
    if (!zuva::json::parse(line, answer) || !answer.isObject()) {
        reason = "worker answered nonsense";
        stopLocked();
        return false;
    }
    if (answer["ok"].isBool() && answer["ok"].asBool()) return true;
    reason = answer["reason"].isString() ? answer["reason"].asString() : "conversion failed";
    // A document that brought LibreOffice down shows as a failed load, or, when the driver noticed
    // first, as its link to the office being disposed; the next job needs a new one.
    const bool linkLost = reason.find("DisposedException") != std::string::npos;
    int status = 0;
    if (linkLost || office_.wait(std::chrono::milliseconds(0), status)) {
        reason = "worker crashed";
        stopLocked();
    }
    return false;
}

}  // namespace localserver
}  // namespace orvane
