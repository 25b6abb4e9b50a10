// Starts tarnvel-lsp for briefing sources through VS Code's language client.
"use strict";
const vscode = require("vscode");
const { LanguageClient, TransportKind } = require("vscode-languageclient/node");

let client;

function activate(context) {
  const settings = vscode.workspace.getConfiguration("tarnvel");
  const command = settings.get("server.path", "tarnvel-lsp");
  client = new LanguageClient(
    "tarnvel",
    "tarnvel-lsp",
    { command, args: ["--stdio"], transport: TransportKind.stdio },
    {
      documentSelector: [{ language: "tarnvel" }],
      initializationOptions: { warnings: settings.get("warnings", []) },
      synchronize: { configurationSection: "tarnvel" },
    },
  );
  context.subscriptions.push(client);
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
