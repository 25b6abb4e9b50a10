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

  // "tarnvel: Open live preview" asks the server to serve the preview of the
  // briefing in the editor; the server then asks VS Code to open its page.
  context.subscriptions.push(
    vscode.commands.registerCommand("tarnvel.openPreview", () => {
      const editor = vscode.window.activeTextEditor;
      if (!editor || editor.document.languageId !== "tarnvel") return undefined;
      return client.sendRequest("workspace/executeCommand", {
        command: "tarnvel.preview",
        arguments: [editor.document.uri.toString()],
      });
    }),
  );
  // The cursor, so that an open preview shows what it stands on.
  context.subscriptions.push(
    vscode.window.onDidChangeTextEditorSelection((event) => {
      const document = event.textEditor.document;
      if (document.languageId !== "tarnvel" || !client.isRunning()) return;
      const position = event.selections[0].active;
      client.sendNotification("tarnvel/cursor", {
        textDocument: { uri: document.uri.toString() },
        position: { line: position.line, character: position.character },
      });
    }),
  );
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
