#pragma once
// Port mapping through a UPnP Internet Gateway Device (Debian's libminiupnpc).
#include <miniupnpc/miniupnpc.h>

#include "net/router_mapping.h"

class UpnpMapping : public RouterMapper {
  public:
    UpnpMapping();
    ~UpnpMapping() override;
    UpnpMapping(const UpnpMapping&) = delete;
    UpnpMapping& operator=(const UpnpMapping&) = delete;

    const char* name() const override { return "UPnP"; }
    RouterAnswer map(uint16_t port, int budgetMs) override;
    RouterAnswer renew(uint16_t port) override;
    void unmap(uint16_t port) override;

  private:
    bool findGateway(int budgetMs);
    bool saysConnected();
    bool readExternalAddress(RouterAnswer& answer);
    bool addMapping(uint16_t port, RouterAnswer& answer);
    bool checkMapping(uint16_t port, RouterAnswer& answer);

    UPNPUrls urls;
    IGDdatas data;
    char lanAddress[64] = "";
    bool haveGateway = false;
};
