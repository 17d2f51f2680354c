/*
 * Passes reachability changes on to one receiver and answers with a status shifted down by one.
 */
#include "private/network/zvnetworkimpl.h"

ZvNetworkImpl::ZvNetworkImpl() : reachability(zuva::ZvReachability::reachabilityForInternetConnection()) {}

ZvNetworkImpl::~ZvNetworkImpl() { stop(); }

void ZvNetworkImpl::stop() {
    // Cleared before the join, so a notice that has not loaded the receiver yet calls nobody.
    callback = nullptr;
    reachability->stopNotifier();
}

bool ZvNetworkImpl::init() {
    return reachability->startNotifier([this] {
        if (ZvCallback* receiver = callback.load()) receiver->netChanged();
    });
}

void ZvNetworkImpl::setCallback(ZvCallback* receiver) { callback = receiver; }

int ZvNetworkImpl::networkStatus() {
    const int status = reachability->currentReachabilityStatus();
    // NotReachable (0) becomes -1, Reachable (1) becomes 0.
    return status <= 2 ? status - 1 : 0;
}
