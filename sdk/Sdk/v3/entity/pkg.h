/*
 * Declares a package value type with its fields behind a pointer.
 */
#pragma once

#include <memory>
#include <string>

#include "Sdk/zvexport.h"

namespace zuva {

class PkgPrivate;

// A received application package.
class ZV_EXPORT Pkg {
public:
    Pkg();
    Pkg(const Pkg& other);
    Pkg(Pkg&& other) noexcept;
    Pkg& operator=(const Pkg& other);
    Pkg& operator=(Pkg&& other) noexcept;
    ~Pkg();

    std::string getMessage() const;
    void setMessage(const std::string& value);
    long long getType() const;
    void setType(long long value);

private:
    const PkgPrivate& data() const;
    PkgPrivate& data();

    // PkgPrivate is incomplete here, so the destructor and the moves must be defined where its
    // full definition is visible.
    std::unique_ptr<PkgPrivate> d;
};

}  // namespace zuva
