#include "delivery/delivery.h"

namespace nurisol {

Delivery::Delivery(const Config& config, const Delays& delays, DeliveryFacilities facilities,
                   DeliveryHost& host, SteadyClock clock)
    : config(config), delays(delays), platform(facilities), host(host), clock(std::move(clock)) {}

void Delivery::start() {
  platform.threads.startDetached([this] { loop(); });
}

}  // namespace nurisol
