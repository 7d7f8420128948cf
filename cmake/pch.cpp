// precompiled header host
