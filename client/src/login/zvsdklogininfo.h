#pragma once

#include <QString>

// Who is logged in, as the bridges to the signalling and media SDKs ask it.
class ZvSdkLoginInfo {
public:
    virtual QString clientVersion() const = 0;
    virtual QString clientVersionNum() const = 0;
    virtual bool isLoginAsTeacher() const = 0;
    virtual bool isLoginAsStudent() const = 0;
    // The account name typed at log-in.
    virtual QString userId() const = 0;
    virtual int loginRole() const = 0;

protected:
    ~ZvSdkLoginInfo() = default;
};
