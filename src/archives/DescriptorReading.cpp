/*
 * Builds a reader context from the link's commands, exchange, port, operator, event pump, catalog
 * and password check. It then runs one kind's read over the archive count the link holds for that
 * kind, with the operator marked busy while it runs.
 */
#include "archives/DescriptorReading.h"

#include "channels/ControllerLink.h"
#include "channels/ServiceOperations.h"
#include "protocol/LineControl.h"

namespace kv {

DescriptorReader::Outcome readDescriptorsOnline(ControllerLink& ws, ArchiveDescriptorStore& store, ArchiveKind kind,
                                                const std::function<void(int)>& progress)
{
    // Without an open port nothing is read and the operator is never marked busy.
    if (!ws.port())
        return DescriptorReader::Outcome::PortFailed;
    const int type = ws.settings().channelType;
    ws.op().setBusy(true);
    if (type == 7)
        selectSwitchChannel(*ws.port(), ws.clock(), ws.settings().multNumb);
    DescriptorReader::Context ctx;
    ctx.commands = &ws.commands();
    ctx.engine = &ws.exchange();
    ctx.port = ws.port();
    ctx.op = &ws.op();
    ctx.pump = &ws.pump();
    ctx.channelType = type;
    ctx.modelIndex = ws.modelIndex;
    ctx.formatOf = [&ws](uint8_t cls, uint8_t code) { return ws.catalog().findFormat(cls, code); };
    // Each call builds a ServiceOperations on the link and checks the open password without a
    // message.
    ctx.openPasswordCheck = [&ws] {
        ServiceOperations service(ws);
        return service.checkPassword(passwordText(kOpenPassword), false);
    };
    ctx.progress = progress;
    DescriptorReader reader(std::move(ctx), store);
    const auto outcome = reader.read(kind, ws.archiveCounts().count(int(kind)));
    ws.op().setBusy(false);
    // The port is closed only on PortFailed, after the busy mark is cleared.
    if (outcome == DescriptorReader::Outcome::PortFailed)
        ws.closePort();
    return outcome;
}

} // namespace kv
