// The tab and group-main modes of vl_ipc_peer.
#pragma once

int RunTab(int argc, char** argv);
int RunGroupMain(int argc, char** argv);
