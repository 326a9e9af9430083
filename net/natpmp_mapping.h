#pragma once
// Port mapping through NAT-PMP, asked of the default gateway (Debian's
// libnatpmp).
#include <natpmp.h>
#include <sys/types.h>

#include "net/router_mapping.h"

class NatPmpMapping : public RouterMapper {
  public:
    NatPmpMapping() = default;
    ~NatPmpMapping() override;
    NatPmpMapping(const NatPmpMapping&) = delete;
    NatPmpMapping& operator=(const NatPmpMapping&) = delete;

    const char* name() const override { return "NAT-PMP"; }
    RouterAnswer map(uint16_t port, int budgetMs) override;
    RouterAnswer renew(uint16_t port) override;
    void unmap(uint16_t port) override;

  private:
    // Sends the request made by `send` and waits for its answer until the
    // deadline: 0 when one of the wanted type came.
    template <class Send> int ask(Send send, int wantedType, int budgetMs, natpmpresp_t& answer);
    bool dropCutShortAnswer(ssize_t whole);
    bool readPublicAddress(int budgetMs, RouterAnswer& answer);
    bool requestMapping(uint16_t port, uint32_t lease, int budgetMs, RouterAnswer& answer);

    natpmp_t handle = {};
    bool open = false;
    uint32_t publicAddress = 0;
};
