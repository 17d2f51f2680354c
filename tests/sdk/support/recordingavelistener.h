/*
 * Turns each engine callback into one line of text that a test can compare as a whole. An override
 * converts its arguments with n() or first() and passes them, in the order of its signature, to
 * add(), which builds the entry and hands it to the journal. The object itself holds just the
 * journal reference and the prefix, so all ordering and storage of entries is up to the journal.
 */
#pragma once

// An engine-event listener that writes every event it hears into a journal as
// "<name>(<arguments>)", e.g. "OnRtcpStatus(7,1,2,3,1)"; frames and PCM show their first byte.

#include <string>

#include "journal.h"
#include "private/zvavelistener.h"

namespace zvtest {

class RecordingAveListener : public zuva::ZvAveListener {
public:
    // Each entry starts with the prefix, so several listeners can share a journal.
    RecordingAveListener(Journal& journal, std::string prefix = "") : journal(journal), prefix(std::move(prefix)) {}

    void OnAvePlayDisconnetEvent(int type, unsigned videoId, unsigned audioId) override {
        add("OnAvePlayDisconnetEvent", {n(type), n(videoId), n(audioId)});
    }
    void OnAvePublishDisconnetEvent(int type, unsigned videoId, unsigned audioId) override {
        add("OnAvePublishDisconnetEvent", {n(type), n(videoId), n(audioId)});
    }
    void OutAveLocalYuv(unsigned char* data, int length, int streamId, int width, int height) override {
        add("OutAveLocalYuv", {first(data), n(length), n(streamId), n(width), n(height)});
    }
    void OutAveRemoteYuv(unsigned char* data, int length, int streamId, int width, int height) override {
        add("OutAveRemoteYuv", {first(data), n(length), n(streamId), n(width), n(height)});
    }
    void OutAveLocalPcm(unsigned char* data, int a, int b, int c) override {
        add("OutAveLocalPcm", {first(data), n(a), n(b), n(c)});
    }
    void OutAveRemotePcm(unsigned char* data, int a, int b, int c) override {
        add("OutAveRemotePcm", {first(data), n(a), n(b), n(c)});
    }
    void OutAveStreamBandwidth(long a, long b) override { add("OutAveStreamBandwidth", {n(a), n(b)}); }
    void OutAveBandwidth(long a, long b) override { add("OutAveBandwidth", {n(a), n(b)}); }
    // The text goes in by its length, not its content: kind 1, code 2 and "abc" give
    // "OutAveAlarmLog(1,2,3)".
    void OutAveAlarmLog(int kind, int code, const std::string& text) override {
        add("OutAveAlarmLog", {n(kind), n(code), n(text.size())});
    }
    // Just the length is kept; first() takes unsigned bytes and would not accept this signed
    // pointer.
    void OutRTSPPCM(signed char*, int length) override { add("OutRTSPPCM", {n(length)}); }
    void OnAveRTSPDisconnetEvent(int a, int b) override { add("OnAveRTSPDisconnetEvent", {n(a), n(b)}); }
    void OnRtcpStatus(unsigned id, unsigned a, unsigned b, unsigned c, bool flag) override {
        add("OnRtcpStatus", {n(id), n(a), n(b), n(c), n(flag)});
    }
    void OutAveRemoteVolumeLevel(int streamId, unsigned level) override {
        add("OutAveRemoteVolumeLevel", {n(streamId), n(level)});
    }
    void OnEncoded(int id, int a, int b, int c) override { add("OnEncoded", {n(id), n(a), n(b), n(c)}); }
    void OnAecStatus(unsigned a, int b, int c, int d, int e) override {
        add("OnAecStatus", {n(a), n(b), n(c), n(d), n(e)});
    }
    void OutAveLocalVolumeLevel(unsigned level) override { add("OutAveLocalVolumeLevel", {n(level)}); }
    void AudioDeviceError(int which) override { add("AudioDeviceError", {n(which)}); }

private:
    // One template serves int, unsigned, long, size_t and bool. A bool is promoted to int, so a
    // flag reads "1" or "0".
    template <class T>
    static std::string n(T value) {
        return std::to_string(value);
    }
    // The byte is written as a decimal number, so 0x41 gives "65". The length is not consulted: a
    // pointer that is not null must have at least one readable byte.
    static std::string first(const unsigned char* data) { return data ? std::to_string(data[0]) : "null"; }

    // Commas go between arguments only, which firstArgument takes care of. With the prefix "p."
    // and the arguments "3" and "4", OutAveBandwidth becomes "p.OutAveBandwidth(3,4)".
    void add(const char* name, std::initializer_list<std::string> arguments) {
        std::string entry = prefix + name + "(";
        bool firstArgument = true;
        for (const std::string& argument : arguments) {
            if (!firstArgument) entry += ",";
            entry += argument;
            firstArgument = false;
        }
        journal.add(entry + ")");
    }

    // Held by reference and not owned, so the journal has to outlive the listener.
    Journal& journal;
    const std::string prefix;
};

}  // namespace zvtest
