#pragma once
// Every subsystem registers what the lower ones call upwards (list windows, editors,
// report and export entry points, pickers), in subsystem order.
void RegisterSubsystems();
