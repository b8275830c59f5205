// The device list and its poll.
#include "platform/devices.h"

void poll_devices(input_device* first)
{
    for (input_device* d = first; d; d = d->next)
        if (d->polling)
            d->ops->poll(d);
}
