#pragma once

class CLevelScript;

// Joins the battle's and the level set-up's music and sound calls to the
// music manager; a service another part has installed already is left alone.
void ConnectMusicServices(CLevelScript* pQueue);
void DisconnectMusicServices(CLevelScript* pQueue);
