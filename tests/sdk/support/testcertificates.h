#pragma once

// A test CA and a server certificate for 127.0.0.1 signed by it, made with the openssl program in
// a temporary folder, for TLS test servers.

#include <string>
#include <vector>

#include "programs.h"
#include "tempdir.h"

namespace zvtest {

class TestCertificates {
public:
    // False when the openssl program failed.
    bool make() {
        const std::string openssl = ZV_OPENSSL_PROGRAM;
        const auto runProgram = [](const std::vector<std::string>& args) {
            std::string ignored;
            return runProgramOutput(args, {}, ignored) == 0;
        };
        dir_.write("server.ext",
                   "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        return runProgram({openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                           "-nodes", "-keyout", dir_.file("ca.key"), "-out", caFile(), "-days", "2", "-subj",
                           "/CN=Orvane Test CA"}) &&
               runProgram({openssl, "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                           "-nodes", "-keyout", keyFile(), "-out", dir_.file("server.csr"), "-subj", "/CN=127.0.0.1"}) &&
               runProgram({openssl, "x509", "-req", "-in", dir_.file("server.csr"), "-CA", caFile(), "-CAkey",
                           dir_.file("ca.key"), "-CAcreateserial", "-out", certFile(), "-days", "2", "-extfile",
                           dir_.file("server.ext")});
    }
    std::string caFile() const { return dir_.file("ca.crt"); }
    std::string certFile() const { return dir_.file("server.crt"); }
    std::string keyFile() const { return dir_.file("server.key"); }

private:
    TempDir dir_;
};

}  // namespace zvtest
