// The dynamic symbols libZvMediaSdk defines: the facades, the listener interfaces, the records and
// the event log, and nothing else of the library (standard-library template code that the
// compiler emits along with them aside).

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What callers of the shared library may use, by class in namespace zuva.
const std::set<std::string> kExportedClasses = {
    // facades (ZvMediaSdk with its listener comes with the media half)
    "ZvSignalSdk", "ZvMediaSdk", "ZvMediaListener",
    // the owner of the library's parts that a program's main makes
    "ZvSdkOwner",
    // listener interfaces
    "ReceiptListener", "UserListener", "ConnectListener", "ChatListener", "RpcListener", "PkgListener",
    "StreamListener", "StatusListener", "LogListener", "NetWorkListener",
    // records
    "User", "Chat", "Rpc", "Pkg", "Stream", "Status", "Session", "Num", "Log", "ZuvaSDKVersion", "ZvDeviceInfo",
    "ZvMediaProfile", "ZvMonitorInfo",
    // event log
    "ZuvaLog",
    // the secret redaction the client's log shares
    "redactSecrets"};

struct Symbol {
    char kind = '?';
    std::string mangled;
    std::string name;  // demangled
};

std::string demangled(const std::string& mangled) {
    int status = 0;
    char* text = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    if (status != 0 || !text) return mangled;
    std::string out(text);
    std::free(text);
    return out;
}

std::vector<Symbol> definedDynamicSymbols() {
    const std::string command = std::string("'") + ZV_NM_PROGRAM + "' -D --defined-only '" + ZV_SHARED_LIBRARY + "'";
    std::vector<Symbol> symbols;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return symbols;
    std::string output;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // "<address> <kind> <name>"
        const size_t first = line.find(' ');
        if (first == std::string::npos || first + 3 > line.size()) continue;
        const std::string mangled = line.substr(first + 3);
        symbols.push_back({line[first + 1], mangled, demangled(mangled)});
    }
    return symbols;
}

// Drops every balanced <...> and (...) group, so that only the qualified names remain.
std::string withoutGroups(const std::string& name) {
    std::string out;
    int depth = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // "operator()" / "operator<" and friends are names, not groups.
        if (depth == 0 && name.compare(i, 8, "operator") == 0) {
            const size_t end = name.find_first_of("(<", i + 8);
            if (end != std::string::npos) {
                const size_t stop = name[end] == '(' && name.compare(end, 2, "()") == 0 ? end + 2 : end;
                out.append(name, i, stop - i);
                i = stop - 1;
                continue;
            }
        }
        if (c == '<' || c == '(') {
            ++depth;
        } else if ((c == '>' || c == ')') && depth > 0) {
            --depth;
        } else if (depth == 0) {
            out += c;
        }
    }
    return out;
}

struct Owner {
    bool special = false;  // typeinfo, vtable or guard variable
    std::string scope;     // the qualified name the symbol belongs to
};

Owner ownerOf(std::string name) {
    Owner owner;
    for (const char* prefix : {"typeinfo name for ", "typeinfo for ", "vtable for ", "VTT for ", "guard variable for ",
                               "construction vtable for ", "non-virtual thunk to ", "virtual thunk to "}) {
        if (name.rfind(prefix, 0) == 0) {
            owner.special = true;
            name = name.substr(std::string(prefix).size());
        }
    }
    // A qualifier would split "f() const::x" into two words.
    std::string bare = withoutGroups(name);
    for (size_t at = bare.find(" const"); at != std::string::npos; at = bare.find(" const")) bare.erase(at, 6);
    std::istringstream words(bare);
    std::string word;
    std::string last;
    while (words >> word) {
        if (word.find("::") != std::string::npos || last.find("::") == std::string::npos) last = word;
    }
    owner.scope = last;
    return owner;
}

bool startsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

// A function or object of namespace std or __gnu_cxx ("_ZSt", "_ZNSt", "_ZNKSt", "_ZN9__gnu_cxx"...).
bool isStandardLibrary(const std::string& mangled) {
    for (const char* head : {"_ZSt", "_ZNSt", "_ZNKSt", "_ZN9__gnu_cxx", "_ZNK9__gnu_cxx"})
        if (startsWith(mangled, head)) return true;
    return false;
}

}  // namespace

TEST(ExportedSymbolsTest, OnlyTheFacadesListenersRecordsAndEventLogAreExported) {
    const std::vector<Symbol> symbols = definedDynamicSymbols();
    ASSERT_GT(symbols.size(), 50u) << "could not read the symbols of " << ZV_SHARED_LIBRARY;
    std::vector<std::string> unexpected;
    for (const Symbol& symbol : symbols) {
        // Template code of the standard library instantiated for exported types (read from the mangled
        // name: a demangled one may wrap it in a return type, "char const (&std::forward<...>(...)) [12]").
        if (isStandardLibrary(symbol.mangled)) continue;
        // Type information of function types ("_ZTIF...", "_ZTSF..."), which clang's function-call
        // sanitizer emits for every function type it checks.
        if (startsWith(symbol.mangled, "_ZTIF") || startsWith(symbol.mangled, "_ZTSF")) continue;
        const Owner owner = ownerOf(symbol.name);
        if (startsWith(owner.scope, "std::") || startsWith(owner.scope, "__gnu_cxx::")) continue;
        // Type information of plain function types.
        if (owner.special && owner.scope.find("::") == std::string::npos) continue;
        if (startsWith(owner.scope, "zuva::")) {
            const std::string rest = owner.scope.substr(6);
            const std::string cls = rest.substr(0, rest.find("::"));
            if (kExportedClasses.count(cls)) continue;
        }
        unexpected.push_back(symbol.name);
    }
    std::string list;
    for (size_t i = 0; i < unexpected.size() && i < 40; ++i) list += "\n  " + unexpected[i];
    EXPECT_TRUE(unexpected.empty()) << unexpected.size() << " symbols exported beyond the interface:" << list;
}

TEST(ExportedSymbolsTest, TheInterfaceItselfIsExported) {
    std::set<std::string> names;
    for (const Symbol& symbol : definedDynamicSymbols()) {
        if (symbol.kind == 'T' || symbol.kind == 'W' || symbol.kind == 'V') names.insert(symbol.name);
    }
    for (const char* wanted : {
             "zuva::ZvSignalSdk::getInstance()",
             "zuva::ZvSignalSdk::login(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > "
             "const&, zuva::ReceiptListener*)",
             "zuva::ZvSignalSdk::joinRoom(zuva::User const&, std::__cxx11::basic_string<char, std::char_traits<char>, "
             "std::allocator<char> > const&, std::__cxx11::basic_string<char, std::char_traits<char>, "
             "std::allocator<char> > const&, zuva::ReceiptListener*)",
             "zuva::ZvSignalSdk::addRpcListener(zuva::RpcListener*)",
             "zuva::ZuvaLog::getInstance()",
             "zuva::User::User()",
             "zuva::Stream::getJson[abi:cxx11]() const",
             "zuva::Chat::Chat()",
             "zuva::Rpc::Rpc()",
             "zuva::Status::Status()",
             "zuva::Pkg::Pkg()",
             "typeinfo for zuva::UserListener",
             "typeinfo for zuva::ReceiptListener",
         }) {
        EXPECT_EQ(names.count(wanted), 1u) << wanted;
    }
}

TEST(ExportedSymbolsTest, OwnersAreReadFromDemangledNames) {
    struct Case {
        const char* name;
        const char* scope;
    };
    for (const Case& c : std::vector<Case>{
             {"zuva::User::getJson[abi:cxx11]() const", "zuva::User::getJson[abi:cxx11]"},
             {"zuva::User::operator==(zuva::User const&) const", "zuva::User::operator=="},
             {"zuva::Stream* std::__do_uninit_copy<zuva::Stream const*, zuva::Stream*>(zuva::Stream const*)",
              "std::__do_uninit_copy"},
             {"typeinfo for bool (*)(int)", "bool"},
             {"vtable for zuva::ConnectManager", "zuva::ConnectManager"},
             {"ikcp_create", "ikcp_create"},
             {"guard variable for std::_M<char>::operator()(char) const::__nul", "std::_M::operator()::__nul"},
         }) {
        EXPECT_EQ(ownerOf(c.name).scope, c.scope) << c.name;
    }
}
