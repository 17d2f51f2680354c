/*
 * Implements a package of text and a numeric type, held in a block that copies duplicate and moves
 * hand over.
 */
#include "Sdk/v3/entity/pkg.h"

namespace zuva {

class PkgPrivate {
public:
    std::string message;
    long long type = 0;
};

Pkg::Pkg() : d(new PkgPrivate) {}
Pkg::Pkg(const Pkg& other) : d(new PkgPrivate(other.data())) {}
Pkg::Pkg(Pkg&& other) noexcept : d(std::move(other.d)) {}
Pkg::~Pkg() = default;

Pkg& Pkg::operator=(const Pkg& other) {
    if (this != &other) d.reset(new PkgPrivate(other.data()));
    return *this;
}

Pkg& Pkg::operator=(Pkg&& other) noexcept {
    if (this != &other) d = std::move(other.d);
    return *this;
}

const PkgPrivate& Pkg::data() const {
    // A const read cannot create a block, so a moved-from package shares this one, with empty text
    // and type 0.
    static const PkgPrivate defaults;
    return d ? *d : defaults;
}

PkgPrivate& Pkg::data() {
    // Gives a moved-from package a fresh block, so it can be filled again.
    if (!d) d.reset(new PkgPrivate);
    return *d;
}

std::string Pkg::getMessage() const { return data().message; }
void Pkg::setMessage(const std::string& value) { data().message = value; }
long long Pkg::getType() const { return data().type; }
void Pkg::setType(long long value) { data().type = value; }

}  // namespace zuva
